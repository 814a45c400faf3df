// Fuzzes colour descriptions and door_printf's walk over them: no crash, no
// read past the text, the description ends where it says, and the local
// cursor stays on the screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/kit/kit.h"
#include "door/screen/colour.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ColourDescription d = colour_parse(text);
  if (d.length > size) std::abort();
  if (d.closed != (d.length < size)) std::abort();
  if (d.closed && text[d.length] != colour_delimiter) std::abort();

  static bool started = false;
  if (!started) {
    // A local session whose clock never moves: the session never ends.
    kit_clock = [] { return int64_t{1000}; };
    door_control.time_left = 60;
    kit_start_for_test(nullptr, Dialect::ansi);
    started = true;
  }
  const std::string printable(text.substr(0, text.find('\0')));
  door_printf("%s", printable.c_str());
  const ScreenModel& screen = kit.screen;
  if (!ScreenModel::on_screen(screen.cursor_row, screen.cursor_column) ||
      !screen.in_area(screen.cursor_row)) {
    std::abort();
  }
  return 0;
}
