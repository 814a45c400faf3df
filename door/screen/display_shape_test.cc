// Display files measured for -CHECK: a table of small files with what each
// does first, how wide it draws and how many line ends it holds.
#include "door/screen/display_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row of the table is one file with the shape expected of it, and the loop measures the file
// with display_shape and compares all three fields. The checks after the loop cover
// display_lines_before_pause on its own. A new case needs only a new row.
TEST(DisplayShape, ClearingWidthAndLineEnds) {
  const std::string wide_row(81, '#');
  struct Case {
    const char* name;
    std::string file;
    DisplayKind kind;
    bool starts_clear;
    int columns;
    int line_ends;
  };
  // The files are built from C string literals, so a zero byte would end one early. A hex escape
  // takes in every hex digit after it, which is why the file starting with "a" is written with \f
  // and not \x0c. Widths are the last column reached: "Title" drawn from column 10 ends in column
  // 14.
  const Case cases[] = {
      {"ANSI clear after a colour", "\x1b[0m\x1b[2J\x1b[1;1HTitle\r\n",
       DisplayKind::text, true, 5, 1},
      {"ANSI home alone", "\x1b[HTitle", DisplayKind::text, true, 5, 0},
      {"form feed", "\x0cTitle\r\nx\r\n", DisplayKind::text, true, 5, 2},
      {"text first, clear after", "Title\x1b[2J", DisplayKind::text, false, 5,
       0},
      {"a cursor move elsewhere is no home", "\x1b[5;10HTitle",
       DisplayKind::text, false, 14, 0},
      {"ESC [ J clears below the cursor only", "\x1b[JTitle", DisplayKind::text,
       false, 5, 0},
      {"81 columns", "\x0c" + wide_row + "\r\n", DisplayKind::text, true, 81,
       1},
      {"cursor forward counts", "\x1b[2J\x1b[75CTitle", DisplayKind::text, true,
       80, 0},
      {"a tab to column 80, then one more", "\x0c\t\t\t\t\t\t\t\t\t\tx",
       DisplayKind::text, true, 81, 0},
      {"line ends as the pause counts them (LF alone too)", "\fa\nb\nc\r\n",
       DisplayKind::text, true, 1, 3},
      {"AVATAR colour, then form feed", "\x16\x01\x1f\x0cTitle",
       DisplayKind::avatar, true, 5, 0},
      {"AVATAR position 1, 1", "\x16\x08\x01\x01Title", DisplayKind::avatar,
       true, 5, 0},
      {"AVATAR repeat of 90", "\x0c\x19#\x5a", DisplayKind::avatar, true, 90,
       0},
      {"AVATAR text first", "Title\x0c", DisplayKind::avatar, false, 5, 0},
      {"RIP", "!|*!|w0000270M12", DisplayKind::rip, true, 0, 0},
  };
  for (const Case& c : cases) {
    const DisplayShape shape = display_shape(c.file, c.kind);
    EXPECT_EQ(shape.starts_clear, c.starts_clear) << c.name;
    EXPECT_EQ(shape.columns, c.columns) << c.name;
    EXPECT_EQ(shape.line_ends, c.line_ends) << c.name;
  }
  // The pause comes two lines before the screen is full: 23 gives 21 and 25 gives 23, while 0 is
  // treated as 23.
  EXPECT_EQ(display_lines_before_pause(23), 21);
  EXPECT_EQ(display_lines_before_pause(0), 21);
  EXPECT_EQ(display_lines_before_pause(25), 23);
}

}  // namespace
