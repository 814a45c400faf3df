// Text, colour and cursor output to the caller and the local screen:
// door_printf with its colour descriptions, door_display_string, colours,
// cursor placement, clearing and repeats.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

#include "door/kit/kit.h"
#include "door/screen/colour.h"
#include "door/screen/terminal_output.h"

namespace {

// door_printf's format buffer: 511 characters and the terminator.
constexpr std::size_t format_buffer_size = 512;
char format_buffer[format_buffer_size];

// Every operation starts the kit and gives the line and keyboard a turn
// before it computes its bytes.
TerminalWriter begin() {
  kit_start();
  kit_service(0);
  return TerminalWriter::for_kit();
}

// Writes |text|, obeying colour descriptions.
void write_described(TerminalWriter& out, std::string_view text) {
  while (!text.empty()) {
    const std::size_t quote = text.find(colour_delimiter);
    if (quote == std::string_view::npos) {
      out.text(text);
      return;
    }
    out.text(text.substr(0, quote));
    text.remove_prefix(quote + 1);
    if (text.empty()) return;
    const ColourDescription colour = colour_parse(text);
    if (!out.attribute(colour.attribute))
      door_control.last_error = door_error_needs_ansi;
    if (!colour.closed) return;
    text.remove_prefix(colour.length + 1);
  }
}

}  // namespace

void door_printf(const char* format, ...) {
  TerminalWriter out = begin();
  if (!format) {
    door_control.last_error = door_error_bad_parameter;
    return;
  }
  va_list args;
  va_start(args, format);
  const int length =
      std::vsnprintf(format_buffer, format_buffer_size, format, args);
  va_end(args);
  if (length < 0) {
    door_control.last_error = door_error_bad_parameter;
    return;
  }
  // vsnprintf cuts longer text at 511 characters and terminates it.
  const std::size_t shown = std::min<std::size_t>(
      static_cast<std::size_t>(length), format_buffer_size - 1);
  write_described(out, std::string_view(format_buffer, shown));
  out.send();
}

void door_display_string(const char* text) {
  TerminalWriter out = begin();
  if (!text) return;
  out.text(text);
  out.send();
}

void door_set_attribute(int attribute) {
  TerminalWriter out = begin();
  if (attribute == -1) return;
  if (attribute < -1 || attribute > 0xFF) {
    door_control.last_error = door_error_bad_parameter;
    return;
  }
  if (!out.attribute(attribute))
    door_control.last_error = door_error_needs_ansi;
  out.send();
}

void door_set_colour(int foreground, int background) {
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    kit_start();
    kit_service(0);
    door_control.last_error = door_error_bad_parameter;
    return;
  }
  door_set_attribute((foreground | (background << 4)) & 0xFF);
}

void door_clear_screen() {
  TerminalWriter out = begin();
  out.clear_screen(door_control.rip != 0);
  out.send();
}

void door_set_cursor(int row, int column) {
  TerminalWriter out = begin();
  if (row < 1 || column < 1) {
    door_control.last_error = door_error_bad_parameter;
    return;
  }
  if (!out.cursor(row, column)) door_control.last_error = door_error_needs_ansi;
  out.send();
}

void door_clear_to_end_of_line() {
  TerminalWriter out = begin();
  out.clear_to_end_of_line();
  out.send();
}

void door_repeat(char character, uint8_t count) {
  TerminalWriter out = begin();
  out.repeat(static_cast<unsigned char>(character), count);
  out.send();
}
