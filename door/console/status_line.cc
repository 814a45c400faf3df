// The sysop's status line on local rows 24-25: what a sysop watching a
// caller wants at a glance (who, where, node, time left, line, terminal,
// keyboard and sysop-next flags), and a page listing the sysop keys.
#include "door/console/status_line.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "door/kit/kit.h"

namespace {

// Paints the two rows into the kit's screen model and never writes to the terminal itself.
// door_set_status_line picks the page, stores it in door_control.status_page and resizes the text
// area to make room; status_line_draw then paints whatever page is stored there. status_line_note
// keeps a text for the caller page and repaints. The page must therefore be stored before a draw.
constexpr int no_status_page = 8;
constexpr int help_page = 7;
constexpr unsigned char status_colour = 0x70;  // black on grey
constexpr unsigned char flag_colour = 0x74;    // red on grey
constexpr int first_row = 24;

// Only the pointer is kept and it is read again at each draw, so the text must outlive its
// display; null means no note.
const char* note = nullptr;  // status_line_note's text

// Writes |text| into |row| from |column| in |colour|, cut at column 80.
int put_text(int row, int column, std::string_view text, unsigned char colour) {
  for (char c : text) {
    if (column > screen_columns) break;
    kit.screen.put(row, column++, Cell{static_cast<unsigned char>(c), colour});
  }
  // The column after the text lets the caller place the next piece behind it.
  return column;
}

// |text| right-aligned to end in column 79.
void put_right(int row, std::string_view text, unsigned char colour) {
  // "Node 5" has six characters and starts at 80 - 6 = 74. A text too long for the row starts at
  // column 1 and loses its end.
  const int column =
      std::max(1, screen_columns - static_cast<int>(text.size()));
  put_text(row, column, text, colour);
}

const char* terminal_name() {
  // Tested from the richest terminal down, since several of these flags can be set at once.
  if (door_control.rip) return "RIP";
  if (door_control.avatar) return "AVATAR";
  if (door_control.ansi) return "ANSI";
  return "ASCII";
}

// True when the caller's location says where the caller is: not empty, and
// not the stand-in of a local session that knows no BBS name.
bool location_known() {
  const char* location = door_control.user_location;
  // Skipping the blanks first makes a location of spaces only count as empty.
  if (location[std::strspn(location, " ")] == '\0') return false;
  return !(door_control.force_local &&
           std::strcmp(location, door_unknown_location) == 0);
}

void draw_caller_page() {
  char text[96];
  if (location_known())
    std::snprintf(text, sizeof text, " %s of %s", door_control.user_name,
                  door_control.user_location);
  else
    std::snprintf(text, sizeof text, " %s", door_control.user_name);
  put_text(first_row, 1, text, status_colour);
  std::snprintf(text, sizeof text, "Node %u", door_control.node);
  put_right(first_row, text, status_colour);

  char rate[24];
  if (door_control.baud_rate == 0) {
    std::snprintf(rate, sizeof rate, "Local");
  } else {
    std::snprintf(rate, sizeof rate, "%lu bps",
                  static_cast<unsigned long>(door_control.baud_rate));
  }
  std::snprintf(text, sizeof text, " Time left: %d min   %s   %s",
                door_control.time_left, rate, terminal_name());
  // Each piece starts a fixed gap after the one before, so a flag that is off leaves no hole in
  // the row.
  int column = put_text(first_row + 1, 1, text, status_colour) + 3;
  if (kit.keyboard_off)
    column = put_text(first_row + 1, column, "KEYBOARD OFF", flag_colour) + 2;
  if (kit.sysop_next)
    column = put_text(first_row + 1, column, "SYSOP NEXT", flag_colour) + 2;
  if (note) put_text(first_row + 1, column, note, flag_colour);
  // Written last, so a long note cannot hide the hint.
  put_right(first_row + 1, "F9 keys", status_colour);
}

void draw_system_page() {
  // The two names can make a line of 89 characters, which fits here; put_text cuts it at the
  // screen's edge.
  char text[96];
  std::snprintf(text, sizeof text, " %s   Sysop: %s", door_control.bbs_name,
                door_control.sysop_name);
  put_text(first_row, 1, text, status_colour);
  std::snprintf(text, sizeof text, " Security level %u   Time left: %d min",
                door_control.security_level, door_control.time_left);
  put_text(first_row + 1, 1, text, status_colour);
  put_right(first_row + 1, "F9 keys", status_colour);
}

void draw_help_page() {
  put_text(first_row, 1,
           " Alt-C chat  Alt-J shell  Alt-H hang up  Alt-L lock out  "
           "Alt-D drop to BBS",
           status_colour);
  put_text(first_row + 1, 1,
           " Alt-K keyboard off  Alt-N sysop next  Up/Down time  "
           "F1 caller  F9 keys  F10 off",
           status_colour);
}

}  // namespace

void status_line_draw() {
  const int page = door_control.status_page;
  if (page < 0 || page >= no_status_page) return;
  // Clears both rows first, or the end of a longer earlier text would stay behind a shorter one.
  kit.screen.fill(1, first_row, screen_columns, screen_rows,
                  Cell{' ', status_colour});
  if (page == help_page) {
    draw_help_page();
  } else if (page == 1) {
    draw_system_page();
  } else {
    // Page 0 and pages 2 to 6 all show the caller page.
    draw_caller_page();
  }
}

void door_set_status_line(int page) {
  kit_start();
  kit_service(0);
  if (!door_control.status_line_enabled) return;
  if (page < 0 || page > no_status_page) page = 0;
  if (page == door_control.status_page) return;
  ScreenModel& screen = kit.screen;
  // Stored before the drawing below, which reads the page from here.
  door_control.status_page = static_cast<uint8_t>(page);
  if (page == no_status_page) {
    // Without a status line the two rows return to the text area, blank.
    screen.set_area(1, screen_rows);
    screen.fill(1, first_row, screen_columns, screen_rows, blank_cell);
    return;
  }
  // A full-height area means no status line was shown, so the text must make room; a change from
  // one page to another skips this.
  if (screen.area_bottom == screen_rows) {
    const int last = first_row - 1;
    if (screen.cursor_row > last) {
      // With the cursor on row 25 the lift is 25 - 23 = 2: the text moves up two rows and the
      // cursor to row 23, still on its own line. This happens before the area shrinks, while the
      // scroll covers the full screen.
      const int lift = screen.cursor_row - last;
      const int column = screen.cursor_column;
      screen.scroll(1, 1, screen_columns, screen_rows, lift, screen.attribute);
      screen.cursor_row = last;
      screen.cursor_column = column;
    }
    screen.set_area(1, last);
  }
  status_line_draw();
}

void status_line_note(const char* text) {
  note = text;
  // Shows the note at once on a caller page; on the other pages it waits until a caller page is
  // drawn.
  status_line_draw();
}
