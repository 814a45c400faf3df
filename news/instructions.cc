// The instructions screen.
#include "news/instructions.h"

#include <cstdio>
#include <string>

#include "door/door.h"
#include "news/error_report.h"
#include "news/files.h"

namespace {

// A formatted write holds 511 characters.
constexpr size_t printf_room = 511;

}  // namespace

std::string instructions_line_ends(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  bool in_description = false;
  char previous = '\0';
  for (char c : text) {
    if (c == '`') in_description = !in_description;
    if (c == '\n' && previous != '\r' && !in_description) shown += '\r';
    shown += c;
    previous = c;
  }
  return shown;
}

std::vector<std::string_view> instructions_pieces(std::string_view text,
                                                  size_t room) {
  std::vector<std::string_view> pieces;
  while (text.size() > room) {
    // The cut goes in front of a backquote that opens a description which
    // the piece would not close.
    size_t cut = room;
    size_t open = std::string_view::npos;
    for (size_t i = 0; i < room; ++i)
      if (text[i] == '`') open = open == std::string_view::npos ? i : std::string_view::npos;
    if (open == 0) {
      // A description longer than a whole piece: its first |room| bytes set
      // its colour, and the rest of it never shows (a stray backquote hides
      // all that follows, as in one formatted write).
      pieces.push_back(text.substr(0, room));
      size_t close = text.find('`', room);
      if (close == std::string_view::npos) return pieces;
      text.remove_prefix(close + 1);
      continue;
    }
    if (open != std::string_view::npos) cut = open;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut);
  }
  if (!text.empty()) pieces.push_back(text);
  return pieces;
}

void show_instructions() {
  DoorWindow* window = door_window_create(
      1, 1, 48, 21, nullptr, door_attribute(colour_blue, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue), 0);
  if (!window) {
    report_error(error_window, "Unable to create Instruction window", 0);
    return;
  }
  FILE* file = files_open("instruct.txt", "rb");
  if (!file) {
    report_error(error_file, "Cannot open the instruction file!", 0);
    door_window_remove(window);
    return;
  }
  char text[instructions_max_bytes + 1];
  size_t length = std::fread(text, 1, instructions_max_bytes, file);
  text[length] = '\0';
  door_set_colour(colour_grey, colour_blue);
  door_set_cursor(2, 2);
  // The text ends at its first NUL, as a string does. Line ends are
  // completed in a copy, which the pieces are cut from, so a file with LF
  // line ends shows all the bytes that one with CR LF would.
  const std::string shown = instructions_line_ends(text);
  for (std::string_view piece : instructions_pieces(shown, printf_room))
    door_printf("%s", std::string(piece).c_str());
  door_set_cursor(1, 1);
  door_get_key(1);
  files_close(&file);
  door_window_remove(window);
}
