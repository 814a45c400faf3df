// The local screen model: safe coordinates, terminal-like writing inside the
// output area, scrolling.
#include "door/kit/screen_model.h"

#include <gtest/gtest.h>

#include "door/screen/output_test_support.h"

namespace {

using output_test::rows_text;

// Drives a fresh model in each test and compares single cells through at, or whole rows through
// rows_text, whose expected strings leave out trailing blanks. The cases go from coordinate checks
// through cursor and wrap behaviour to scrolling in the output area and in a small rectangle.
TEST(ScreenModel, OutsideTheScreenWritesAreDroppedAndReadsBlank) {
  ScreenModel screen;
  const ScreenModel before = screen;
  // One step past each edge, then far out. Unchecked, (1, 81) would land on the cell of (2, 1).
  const int outside[][2] = {{0, 1},  {1, 0},   {26, 1},
                            {1, 81}, {-5, -5}, {99, 99}};
  for (const auto& p : outside) {
    screen.put(p[0], p[1], Cell{'X', 0x4F});
    EXPECT_EQ(screen.at(p[0], p[1]), blank_cell);
  }
  EXPECT_EQ(screen.cells, before.cells);
  // A dropped write must not be kept anywhere and read back later.
  screen.put(0, 0, Cell{'Y', 0x1F});
  EXPECT_EQ(screen.at(0, 0), blank_cell);
}

TEST(ScreenModel, WritingActsLikeATerminal) {
  ScreenModel screen;
  // The backspace lets C replace b, the tab goes from column 3 to 9 for D, and x lands on row 2.
  for (char c : std::string("ab\bC\tD\r\nx")) screen.write(c);
  EXPECT_EQ(rows_text(screen, 1, 2), "aC      D\nx\n");
  EXPECT_EQ(screen.cursor_row, 2);
  EXPECT_EQ(screen.cursor_column, 2);

  // LF moves down only; the column stays.
  screen.move_cursor(5, 10);
  screen.write('\n');
  EXPECT_EQ(screen.cursor_row, 6);
  EXPECT_EQ(screen.cursor_column, 10);

  // Column 80 wraps on the next character, not before.
  screen.move_cursor(7, 80);
  screen.write('e');
  EXPECT_EQ(screen.cursor_row, 7);
  EXPECT_EQ(screen.cursor_column, 80);
  screen.write('f');
  EXPECT_EQ(screen.at(7, 80).character, 'e');
  EXPECT_EQ(screen.at(8, 1).character, 'f');
}

TEST(ScreenModel, BottomRightCellDoesNotScrollButTheNextLineDoes) {
  ScreenModel screen;
  screen.put(1, 1, Cell{'t', 0x07});
  screen.move_cursor(25, 80);
  screen.write('z');
  EXPECT_EQ(screen.at(1, 1).character, 't');
  EXPECT_EQ(screen.at(25, 80).character, 'z');
  screen.attribute = 0x17;
  // The line feed drops the wrap left by z, so the screen scrolls once and z ends on row 24.
  screen.write('\n');
  EXPECT_EQ(screen.at(1, 1).character, ' ');
  EXPECT_EQ(screen.at(24, 80).character, 'z');
  EXPECT_EQ(screen.at(25, 1), (Cell{' ', 0x17}));  // new line in the colour
}

TEST(ScreenModel, OutputAreaKeepsTheCursorAndScrollsAboveTheStatusRows) {
  ScreenModel screen;
  screen.put(24, 1, Cell{'S', 0x70});
  screen.put(2, 1, Cell{'2', 0x07});
  screen.set_area(1, 23);
  screen.move_cursor(25, 5);
  EXPECT_EQ(screen.cursor_row, 23);
  // On row 23, the area's last, this scrolls rows 1 to 23 only: the 2 moves up and the S on row 24
  // stays.
  screen.write('\n');
  EXPECT_EQ(screen.at(1, 1).character, '2');
  EXPECT_EQ(screen.at(24, 1), (Cell{'S', 0x70}));
  screen.clear(0x07);
  EXPECT_EQ(screen.at(24, 1), (Cell{'S', 0x70}));
  EXPECT_EQ(screen.cursor_row, 1);
}

TEST(ScreenModel, ScrollMovesTheRectangleOnly) {
  ScreenModel screen;
  for (int row = 1; row <= 6; ++row) {
    for (int column = 1; column <= 4; ++column) {
      // Each row is filled with its own number, so the strings below show where every row went.
      screen.put(row, column, Cell{static_cast<unsigned char>('0' + row), 7});
    }
  }
  screen.scroll(2, 2, 3, 5, 1, 0x1F);
  EXPECT_EQ(rows_text(screen, 1, 6), "1111\n2332\n3443\n4554\n5  5\n6666\n");
  EXPECT_EQ(screen.at(5, 2), (Cell{' ', 0x1F}));
  // The inner rows now hold 3, 4, 5 and blank; moving down two puts 3 and 4 on rows 4 and 5 and
  // pushes the 5s out.
  screen.scroll(2, 2, 3, 5, -2, 0x07);
  EXPECT_EQ(rows_text(screen, 1, 6), "1111\n2  2\n3  3\n4334\n5445\n6666\n");
  // A distance beyond the height blanks the rectangle.
  screen.scroll(1, 1, 4, 6, 30, 0x07);
  EXPECT_EQ(rows_text(screen, 1, 6), "\n\n\n\n\n\n");
}

}  // namespace
