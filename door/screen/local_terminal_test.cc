// The local interpreter of display files: ANSI and AVATAR/0+ sequences on
// the screen model, split sequences, unknown and malformed input.
#include "door/screen/local_terminal.h"

#include <gtest/gtest.h>

#include <string>

#include "door/screen/output_test_support.h"

namespace {

using output_test::rows_text;

// Interprets |bytes| on a fresh screen, one byte at a time when |split| (a
// sequence may arrive across pieces).
ScreenModel run(const std::string& bytes, bool split = false,
                LocalTerminal* terminal_out = nullptr) {
  // The screen starts blank on each run, so a case depends only on its own bytes.
  ScreenModel screen;
  LocalTerminal terminal;
  terminal.reset(screen);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  if (split) {
    // Feeding single bytes makes every multi-byte sequence cross feed() calls, so the interpreter
    // has to keep its state and collected parameters between them.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      terminal.feed({data + i, 1}, screen);
  } else {
    terminal.feed({data, bytes.size()}, screen);
  }
  // Copies the whole interpreter out after the last byte, which is how a test can read
  // colour_set() and bells() once this local one is gone.
  if (terminal_out) *terminal_out = terminal;
  return screen;
}

// One table row. Bytes built from a plain literal end at the first NUL, so a case that needs a
// zero byte must construct its string with an explicit length.
struct Case {
  const char* what;
  std::string bytes;
  std::string rows_1_3;  // text of rows 1-3
  int row, column;       // cursor afterwards
  unsigned char attribute;
};

// |c| interpreted whole and one byte at a time gives its rows, cursor and
// colour.
void expect_case(const Case& c) {
  for (bool split : {false, true}) {
    const ScreenModel screen = run(c.bytes, split);
    // rows_text drops trailing blanks and ends each row with a newline, so three blank rows read
    // as three newlines.
    EXPECT_EQ(rows_text(screen, 1, 3), c.rows_1_3) << c.what;
    EXPECT_EQ(screen.cursor_row, c.row) << c.what;
    EXPECT_EQ(screen.cursor_column, c.column) << c.what;
    EXPECT_EQ(int(screen.attribute), int(c.attribute)) << c.what;
  }
}

// Colours are checked as PC attributes: 1;31;44 is bright red on blue, 0x1C. Adding 5 sets the
// flashing bit, 0x9C, and 7 then swaps the nibbles to 0xC9.
TEST(LocalTerminal, AnsiSequences) {
  // Some literals are split in two because a hex escape swallows every hex digit after it: ESC
  // followed directly by "ca" would be read as one oversized escape.
  const Case cases[] = {
      {"position and text", "\x1b[2;5Hab", "\n    ab\n\n", 2, 7, 0x07},
      {"f positions too; defaults to 1", "xy\x1b[fz", "zy\n\n\n", 1, 2, 0x07},
      {"moves clamp at the edges", "\x1b[99A\x1b[99D\x1b[2B\x1b[3Cq",
       "\n\n   q\n", 3, 5, 0x07},
      {"clear screen homes", "abc\x1b[2Jd", "d\n\n\n", 1, 2, 0x07},
      {"clear to end of line", "abcdef\x1b[1;3H\x1b[K", "ab\n\n\n", 1, 3, 0x07},
      {"save and restore cursor", "\x1b[2;2H\x1b[s\x1b[3;9Hx\x1b[uy",
       "\n y\n        x\n", 2, 3, 0x07},
      {"colours", "\x1b[1;31;44m", "\n\n\n", 1, 1, 0x1C},
      {"bright on, then off", "\x1b[1;33m\x1b[2m", "\n\n\n", 1, 1, 0x06},
      {"empty parameters reset", "\x1b[1;32m\x1b[m", "\n\n\n", 1, 1, 0x07},
      {"4 shows as blue", "\x1b[0;37;41m\x1b[4m", "\n\n\n", 1, 1, 0x41},
      {"5 flashing, 7 swaps nibbles", "\x1b[0;1;31;44m\x1b[5;7m", "\n\n\n", 1,
       1, 0xC9},
      {"8 hides the foreground", "\x1b[0;33;42m\x1b[8m", "\n\n\n", 1, 1, 0x22},
      {"modes and unknown finals are ignored", "\x1b[?7h\x1b[=3l\x1b[5zok",
       "ok\n\n\n", 1, 3, 0x07},
      {"a control byte breaks a sequence and acts", "\x1b[12\nX", "\nX\n\n", 2,
       2, 0x07},
      {"ESC then another byte is dropped",
       "\x1b"
       "ca",
       "a\n\n\n", 1, 2, 0x07},
      {"huge numbers are safe", "\x1b[99999999999;99999999999Hz", "\n\n\n", 25,
       80, 0x07},
      {"TAB, BS, CR, LF", "a\tb\bc\r\nd", "a       c\nd\n\n", 2, 2, 0x07},
  };
  for (const Case& c : cases) expect_case(c);
}

// Area arguments run lines, top, left, bottom, right for scrolling, and attribute, character,
// rows, columns for filling. The fill from row 2, column 2 with 2 rows and 3 columns covers
// columns 2-4 of rows 2-3 and leaves the cursor where it was.
TEST(LocalTerminal, AvatarCommands) {
  const Case cases[] = {
      {"colour and flashing",
       "\x16\x01\x1e"
       "a\x16\x02",
       "a\n\n\n", 1, 2, 0x9E},
      {"position", "\x16\x08\x03\x04z", "\n\n   z\n", 3, 5, 0x07},
      {"moves", "\x16\x08\x02\x02\x16\x03\x16\x06\x16\x06\x16\x04\x16\x05k",
       "\n  k\n\n", 2, 4, 0x07},
      {"clear to end of line", "abcd\x16\x08\x01\x02\x16\x07", "a\n\n\n", 1, 2,
       0x07},
      {"repeat", "\x19-\x05", "-----\n\n\n", 1, 6, 0x07},
      {"form feed clears and sets colour 7", "\x16\x01\x1fxy\x0cz", "z\n\n\n",
       1, 2, 0x07},
      {"fill area", "\x16\x08\x02\x02\x16\x0d\x4e#\x02\x03", "\n ###\n ###\n",
       2, 2, 0x4E},
      {"scroll area up", "a\r\nb\r\nc\x16\x0a\x01\x01\x01\x03\x01", "b\nc\n\n",
       3, 2, 0x07},
      {"scroll area down", "a\r\nb\x16\x0b\x01\x01\x01\x03\x01", "\na\nb\n", 2,
       2, 0x07},
      {"delete character", "abcd\x16\x08\x01\x02\x16\x0e", "acd\n\n\n", 1, 2,
       0x07},
      {"insert mode until the next command",
       "ad\x16\x08\x01\x02\x16\x09"
       "bc\x16\x06x",
       "abcdx\n\n\n", 1, 6, 0x07},
      {"repeat pattern",
       "\x16\x19\x02"
       "ab\x03",
       "ababab\n\n\n", 1, 7, 0x07},
      {"unknown command ignored", "\x16\x7fok", "ok\n\n\n", 1, 3, 0x07},
  };
  for (const Case& c : cases) expect_case(c);
  // The area clear paints in its colour from the cursor, clipped to the area.
  const ScreenModel cleared = run("xxxx\x16\x08\x01\x02\x16\x0c\x1b\x63\x02");
  // The command asks for 99 rows (0x63) and 2 columns from row 1, column 2. It paints columns 2-3
  // down to row 25, while columns 1 and 4 keep their x.
  EXPECT_EQ(cleared.at(1, 1), (Cell{'x', 0x07}));
  EXPECT_EQ(cleared.at(1, 2), (Cell{' ', 0x1B}));
  EXPECT_EQ(cleared.at(25, 3), (Cell{' ', 0x1B}));
  EXPECT_EQ(cleared.at(1, 4), (Cell{'x', 0x07}));
}

TEST(LocalTerminal, ReportsColourAndBells) {
  LocalTerminal terminal;
  // run() overwrites the terminal passed in, so the second call's results owe nothing to the
  // first.
  run("plain\a\a", false, &terminal);
  EXPECT_FALSE(terminal.colour_set());
  EXPECT_EQ(terminal.bells(), 2);
  run("\x1b[33m", false, &terminal);
  EXPECT_TRUE(terminal.colour_set());
}

TEST(LocalTerminal, StaysInsideTheOutputArea) {
  ScreenModel screen;
  // A marker in row 24, just below the output area of rows 1-23, shows whether anything leaks out
  // of it.
  screen.put(24, 1, Cell{'S', 0x70});
  screen.set_area(1, 23);
  LocalTerminal terminal;
  terminal.reset(screen);
  // Aims at row 25 in turn by ANSI position, AVATAR position (0x19 is 25) and a scroll area
  // reaching row 25, then clears the screen; each must stop at row 23.
  const std::string bytes =
      "\x1b[25;1Hlow\x16\x08\x19\x01x\x16\x0a\x01\x01\x01\x19\x50\x1b[2J";
  terminal.feed(
      {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
      screen);
  EXPECT_EQ(screen.at(24, 1), (Cell{'S', 0x70}));
  EXPECT_LE(screen.cursor_row, 23);
}

}  // namespace
