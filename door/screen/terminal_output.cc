// Encoders per dialect and the writer that keeps the caller's bytes and the
// local screen model in step.
#include "door/screen/terminal_output.h"

#include <algorithm>
#include <cstdio>

#include "door/screen/charset.h"

namespace {

constexpr char esc = 0x1B;
constexpr char avatar_command = 0x16;  // Ctrl-V: AVATAR command follows
constexpr char avatar_repeat = 0x19;   // Ctrl-Y: repeat a character

// Sixteen characters hold the longest 32-bit int, eleven with its sign, and the terminator.
void append_number(int value, std::string& out) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  out += digits;
}

// AVATAR arguments are single bytes, so 300 is sent as 255 and -1 as 0 instead of wrapping round.
void append_byte(int value, std::string& out) {
  out += static_cast<char>(std::clamp(value, 0, 255));
}

}  // namespace

// Appends what takes the caller's terminal from |current| to |attribute|; a negative |current|
// means its colour is unknown. ANSI sends only the differences where it can: 0x07 to 0x0F is just
// ESC [ 1 m.
void terminal_attribute(Dialect dialect, int current, unsigned char attribute,
                        std::string& out) {
  // An unknown colour, being negative, never equals an attribute byte, so it always gets past this
  // test.
  if (current == attribute) return;
  if (dialect == Dialect::avatar) {
    out += avatar_command;
    out += 0x01;
    out += static_cast<char>(attribute);
    return;
  }
  if (dialect != Dialect::ansi) return;
  // The map is needed because PC attributes and ANSI number the colours differently: red is 4 in
  // an attribute but 1 in ANSI, giving 31.
  const int fg = 30 + ansi_colour_map[attribute & 0x07];
  const int bg = 40 + ansi_colour_map[(attribute >> 4) & 0x07];
  int params[5];
  int count = 0;
  // Flashing and bright are turned off here only through parameter 0, which also loses both
  // colours. So dropping either bit resends everything: 0x1C to 0x14 gives 0;31;44.
  const bool full = current < 0 || ((current & 0x80) && !(attribute & 0x80)) ||
                    ((current & 0x08) && !(attribute & 0x08));
  if (full) {
    // The reset has to come first, or it would undo the parameters before it. With 5, 1 and the
    // two colours it fills the five slots.
    params[count++] = 0;
    if (attribute & 0x80) params[count++] = 5;
    if (attribute & 0x08) params[count++] = 1;
    params[count++] = fg;
    params[count++] = bg;
  } else {
    if ((attribute & 0x80) && !(current & 0x80)) params[count++] = 5;
    if ((attribute & 0x08) && !(current & 0x08)) params[count++] = 1;
    if ((attribute & 0x07) != (current & 0x07)) params[count++] = fg;
    if ((attribute & 0x70) != (current & 0x70)) params[count++] = bg;
  }
  // An empty list would produce ESC [ m, which terminals take as a full reset.
  if (count == 0) return;
  out += esc;
  out += '[';
  for (int i = 0; i < count; ++i) {
    if (i) out += ';';
    append_number(params[i], out);
  }
  out += 'm';
}

// ASCII has no cursor addressing, so nothing is appended for it.
void terminal_cursor(Dialect dialect, int row, int column, std::string& out) {
  if (dialect == Dialect::avatar) {
    out += avatar_command;
    out += 0x08;
    append_byte(row, out);
    append_byte(column, out);
  } else if (dialect == Dialect::ansi) {
    out += esc;
    out += '[';
    append_number(row, out);
    out += ';';
    append_number(column, out);
    out += 'H';
  }
}

void terminal_cursor_forward(int columns, std::string& out) {
  if (columns <= 0) return;
  out += esc;
  out += '[';
  // A missing count means 1, which saves a byte for the single step.
  if (columns > 1) append_number(columns, out);
  out += 'C';
}

void terminal_clear_to_end_of_line(Dialect dialect, int column,
                                   std::string& out) {
  switch (dialect) {
    case Dialect::avatar:
      out += avatar_command;
      out += 0x07;
      break;
    case Dialect::ansi:
      out += esc;
      out += "[K";
      break;
    case Dialect::ascii: {
      // ASCII overwrites with blanks and backs up again. From column 70 of 80 it sends ten blanks
      // and ten backspaces, stopping short of the last column so that the caller's cursor does not
      // wrap.
      const int blanks = std::max(0, screen_columns - column);
      out.append(blanks, ' ');
      out.append(blanks, '\b');
      break;
    }
  }
}

void terminal_repeat(Dialect dialect, unsigned char character, int count,
                     std::string& out) {
  if (count <= 0) return;
  if (dialect == Dialect::avatar) {
    while (count > 0) {
      // The count is one byte, so longer runs are split: 600 goes out as 255, 255 and 90.
      const int n = std::min(count, 255);
      out += avatar_repeat;
      out += static_cast<char>(character);
      out += static_cast<char>(n);
      count -= n;
    }
  } else {
    out.append(count, static_cast<char>(character));
  }
}

void terminal_clear_screen(bool rip, std::string& out) {
  if (rip) out += "!|*!|w0000270M12";
  out += '\f';
}

void terminal_ansi_clear(std::string& out) {
  out += esc;
  out += "[2J";
  // Homes the cursor explicitly, since the standard erase does not itself move it.
  out += esc;
  out += "[H";
}

// The command carries a size but no position: the area starts at the terminal's cursor, which must
// be placed beforehand.
void terminal_avatar_clear_area(unsigned char attribute, int rows, int columns,
                                std::string& out) {
  out += avatar_command;
  out += 0x0C;
  out += static_cast<char>(attribute);
  append_byte(rows, out);
  append_byte(columns, out);
}

void terminal_avatar_scroll(bool up, int lines, int top, int left, int bottom,
                            int right, std::string& out) {
  out += avatar_command;
  out += up ? 0x0A : 0x0B;
  append_byte(lines, out);
  append_byte(top, out);
  append_byte(left, out);
  append_byte(bottom, out);
  append_byte(right, out);
}

TerminalWriter TerminalWriter::for_kit() {
  return TerminalWriter(kit.screen, kit.current_attribute, kit_dialect());
}

// Returns false only for ASCII, which callers in output.cc report as door_error_needs_ansi. A
// negative attribute means no change and succeeds without output.
bool TerminalWriter::attribute(int attribute) {
  if (dialect_ == Dialect::ascii) return false;
  if (attribute < 0) return true;
  const auto a = static_cast<unsigned char>(attribute);
  // Encode before updating current_, because the sequence is worked out against the old colour.
  terminal_attribute(dialect_, current_, a, out_);
  current_ = a;
  screen_.attribute = a;
  return true;
}

bool TerminalWriter::cursor(int row, int column) {
  if (dialect_ == Dialect::ascii) return false;
  // Clamping before both uses keeps the bytes and the model on the same cell; row 30, column 100
  // becomes 25, 80 on an 80 by 25 screen.
  row = std::clamp(row, 1, screen_rows);
  column = std::clamp(column, 1, screen_columns);
  terminal_cursor(dialect_, row, column, out_);
  screen_.move_cursor(row, column);
  return true;
}

void TerminalWriter::cursor_forward(int columns) {
  terminal_cursor_forward(columns, out_);
  screen_.move_cursor(screen_.cursor_row, screen_.cursor_column + columns);
}

void TerminalWriter::text(std::string_view text) {
  out_.append(text);
  // The cast keeps characters above 127 from turning negative where char is signed.
  for (char c : text) screen_.write(static_cast<unsigned char>(c));
}

void TerminalWriter::character(unsigned char c) {
  out_ += static_cast<char>(c);
  screen_.write(c);
}

void TerminalWriter::repeat(unsigned char character, int count) {
  if (count <= 0) return;
  terminal_repeat(dialect_, character, count, out_);
  for (int i = 0; i < count; ++i) screen_.write(character);
}

void TerminalWriter::clear_to_end_of_line() {
  // The column comes from the model, as only the ASCII form needs it to know how many blanks to
  // send.
  terminal_clear_to_end_of_line(dialect_, screen_.cursor_column, out_);
  screen_.clear_to_end_of_line();
}

void TerminalWriter::clear_screen(bool rip) {
  terminal_clear_screen(rip, out_);
  // ANSI terminals clear in the colour in effect; an AVATAR terminal's form
  // feed also resets its colour to grey on black.
  screen_.clear(dialect_ == Dialect::avatar ? 0x07 : screen_.attribute);
  if (dialect_ == Dialect::ascii) return;
  // Forgetting the colour forces attribute() to send it in full after the form feed. If it was
  // already unknown, held is negative and nothing is sent. The ANSI erase follows so that it runs
  // in the restored colour.
  const int held = current_;
  current_ = -1;
  attribute(held);
  if (dialect_ == Dialect::ansi) terminal_ansi_clear(out_);
}

void TerminalWriter::avatar_clear_area(unsigned char attribute, int rows,
                                       int columns) {
  if (rows <= 0 || columns <= 0) return;
  terminal_avatar_clear_area(attribute, rows, columns, out_);
  const int top = screen_.cursor_row;
  const int left = screen_.cursor_column;
  // fill takes left, top, right, bottom, both ends included: 2 rows by 3 columns from row 2,
  // column 2 is (2, 2, 4, 3).
  screen_.fill(left, top, left + columns - 1, top + rows - 1,
               Cell{' ', attribute});
  // The command also changes the terminal's colour, so both records follow; otherwise the next
  // attribute() would compare with a stale value.
  current_ = attribute;
  screen_.attribute = attribute;
}

// The other methods only queue bytes while the model changes at once, so an operation must end
// with this call. Clearing the queue lets the writer be used again without repeating output.
void TerminalWriter::send() {
  if (out_.empty()) return;
  charset_send(std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(out_.data()), out_.size()));
  out_.clear();
}
