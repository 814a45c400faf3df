// STUB: replaced by the line transports.
#include "door/line.h"

std::unique_ptr<Line> line_open_fd(int) { return nullptr; }
std::unique_ptr<Line> line_open_stdio() { return nullptr; }
std::unique_ptr<Line> line_open_serial(int, uint32_t, LineError* error) {
  if (error) *error = LineError::refused;
  return nullptr;
}
