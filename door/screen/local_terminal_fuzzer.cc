// Fuzzes the local ANSI/AVATAR interpreter: any bytes, in any split, never
// crash it, never write outside the screen, never touch the status-line
// rows while one is shown, and always leave the cursor inside the output
// area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/screen/local_terminal.h"

namespace {

void check(const ScreenModel& screen) {
  if (!ScreenModel::on_screen(screen.cursor_row, screen.cursor_column) ||
      !screen.in_area(screen.cursor_row)) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: bit 0 a status line is shown, bits 1-7 the piece size.
  const bool status_line = data[0] & 1;
  const size_t piece = (data[0] >> 1) + 1;
  ++data;
  --size;
  ScreenModel screen;
  const Cell status{'S', 0x70};
  if (status_line) {
    screen.fill(1, 24, screen_columns, screen_rows, status);
    screen.set_area(1, 23);
  }
  LocalTerminal terminal;
  terminal.reset(screen);
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    terminal.feed({data + at, n}, screen);
    check(screen);
  }
  if (status_line) {
    for (int row = 24; row <= screen_rows; ++row) {
      for (int column = 1; column <= screen_columns; ++column) {
        if (!(screen.at(row, column) == status)) std::abort();
      }
    }
  }
  return 0;
}
