// Display files measured for -CHECK: a small walk over the bytes that keeps
// the cursor's column, as a terminal would, without drawing anything.
#include "door/screen/display_shape.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr char esc = 0x1b;
constexpr char avatar_command = 0x16;  // ^V
constexpr char avatar_repeat = 0x19;   // ^Y

// The numbers of a CSI's parameters (missing ones as 0).
std::vector<int> parameters(std::string_view text) {
  std::vector<int> numbers(1, 0);
  for (char c : text) {
    if (c == ';')
      numbers.push_back(0);
    else if (std::isdigit(static_cast<unsigned char>(c)))
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 10000);
  }
  return numbers;
}

// Bytes an AVATAR command takes after ^V and its number.
std::size_t avatar_arguments(unsigned char command) {
  switch (command) {
    case 1:
      return 1;  // colour
    case 8:
      return 2;  // position row, column
    case 10:
    case 11:
      return 5;  // scroll area: lines, corners
    case 12:
      return 3;  // clear area: colour, lines, columns
    case 13:
      return 4;  // fill area: colour, character, lines, columns
    case 25:
      return 0;  // repeat pattern: its length comes first (below)
    default:
      return 0;
  }
}

}  // namespace

DisplayShape display_shape(std::string_view file, DisplayKind kind) {
  DisplayShape shape;
  if (kind == DisplayKind::rip) {
    shape.starts_clear = true;
    return shape;
  }
  const DisplayText text = display_text_prepare(file, kind, 255);
  std::string bytes;
  for (const DisplayPiece& piece : text.pieces) {
    bytes += piece.cp437;
    const char last = piece.raw.back();
    if (last == '\r' || last == '\n') ++shape.line_ends;
  }
  bool drawn = false;  // a character has been drawn
  int column = 0;      // columns drawn on the row so far
  auto draw = [&](int count) {
    if (count > 0) drawn = true;
    column += count;
    shape.columns = std::max(shape.columns, column);
  };
  auto clear_or_home = [&] {
    if (!drawn) shape.starts_clear = true;
  };
  const bool avatar = kind == DisplayKind::avatar;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == esc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e))
        ++end;
      if (end >= bytes.size()) break;
      const std::vector<int> p =
          parameters(std::string_view(bytes).substr(i + 2, end - i - 2));
      switch (bytes[end]) {
        case 'J':
          if (p[0] == 2) clear_or_home();
          break;
        case 'H':
        case 'f':
          if (p[0] <= 1 && (p.size() < 2 || p[1] <= 1)) clear_or_home();
          column = p.size() < 2 ? 0 : std::max(p[1], 1) - 1;
          break;
        case 'C':
          draw(std::max(p[0], 1));
          break;
        case 'D':
          column = std::max(column - std::max(p[0], 1), 0);
          break;
        default:
          break;
      }
      i = end;
    } else if (c == 0x0c) {
      clear_or_home();
      column = 0;
    } else if (c == '\r' || c == '\n') {
      column = 0;
    } else if (c == '\b') {
      column = std::max(column - 1, 0);
    } else if (c == '\t') {
      draw(8 - column % 8);
    } else if (avatar && c == avatar_command && i + 1 < bytes.size()) {
      const unsigned char command = static_cast<unsigned char>(bytes[i + 1]);
      if (command == 8 && i + 3 < bytes.size()) {
        const int row = static_cast<unsigned char>(bytes[i + 2]);
        const int col = static_cast<unsigned char>(bytes[i + 3]);
        if (row <= 1 && col <= 1) clear_or_home();
        column = std::max(col, 1) - 1;
      }
      std::size_t skip = 1 + avatar_arguments(command);
      if (command == 25 && i + 2 < bytes.size())
        skip += 1 + static_cast<unsigned char>(bytes[i + 2]) + 1;
      i += skip;
    } else if (avatar && c == avatar_repeat && i + 2 < bytes.size()) {
      draw(static_cast<unsigned char>(bytes[i + 2]));
      i += 2;
    } else if (c >= 0x20) {
      draw(1);
    }
  }
  return shape;
}

int display_lines_before_pause(int screen_length) {
  return (screen_length >= 3 ? screen_length : 23) - 2;
}
