// Windows, scrolling, cursor placement, screen save/restore and the status
// line: the local screen they leave and the bytes the caller receives.
#include "door/screen/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/screen/output_test_support.h"
#include "door/console/status_line.h"

namespace {

using output_test::CallerLine;
using output_test::rows_attributes;
using output_test::rows_text;
using output_test::visible;

// Code page 437 frame characters as they appear in dumps.
const std::string tl = "\xDA", hz = "\xC4", tr = "\xBF", vt = "\xB3",
                  bl = "\xC0", br = "\xD9";

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Fills the screen with a pattern of characters and colours.
void paint_background() {
  // The sum (row + column) differs by one between neighbours, so a cell that ends up one row or
  // column off shows up in a comparison: (2,2) holds 'e' and (3,2) holds 'f'. Writing to
  // kit.screen directly sends the caller nothing.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      kit.screen.put(
          row, column,
          Cell{static_cast<unsigned char>('a' + (row + column) % 26),
               static_cast<unsigned char>(row % 3 == 0 ? 0x1F : 0x07)});
    }
  }
}

TEST(Window, FrameBytesAnsiAndAvatar) {
  // (2,3)-(11,6) titled "Ab": inner 8, pad (8 - 2 - 2) / 2 = 2.
  {
    CallerLine caller(Dialect::ansi);
    REQUIRE_LINE(caller);
    DoorWindow* w = door_window_create(2, 3, 11, 6, "Ab", 0x17, 0x1C, 0x1B, 0);
    ASSERT_NE(w, nullptr);
    // One side row's inside: eight blanks in 0x1B, then back to 0x17. Going in, the blue
    // background stays, so bold and cyan are enough. Going back needs the reset 0 to drop bold,
    // which also clears the background, so 37 and 44 are both sent again.
    const std::string side = "\x1b[1;36m        \x1b[0;37;44m";
    EXPECT_EQ(visible(caller.take()),
              visible("\x1b[3;2H\x1b[0;37;44m" + tl + hz + hz +
                      "\x1b[1;31m Ab \x1b[0;37;44m" + hz + hz + tr +
                      "\x1b[4;2H" + vt + side + vt + "\x1b[5;2H" + vt + side +
                      vt + "\x1b[6;2H" + bl + repeat(hz, 8) + br));
    EXPECT_EQ(rows_text(kit.screen, 3, 6),
              " " + tl + hz + hz + " Ab " + hz + hz + tr + "\n" + " " + vt +
                  "        " + vt + "\n" + " " + vt + "        " + vt + "\n" +
                  " " + bl + repeat(hz, 8) + br + "\n");
    // Two hex digits for each of columns 2 to 11. The blanks around the title belong to it and
    // carry 0x1C, the inside is 0x1B and the frame 0x17.
    EXPECT_EQ(rows_attributes(kit.screen, 3, 4, 2, 11),
              "1717171C1C1C1C171717\n171B1B1B1B1B1B1B1B17\n");
    EXPECT_EQ(kit.screen.cursor_row, 6);
    EXPECT_EQ(kit.screen.cursor_column, 12);  // after the corner
    EXPECT_EQ(kit.current_attribute, 0x17);
    // Deleting the window frees its saved cells without drawing them back; the next block starts
    // with a new CallerLine.
    delete w;
  }
  {
    CallerLine caller(Dialect::avatar);
    REQUIRE_LINE(caller);
    DoorWindow* w = door_window_create(2, 3, 11, 6, "Ab", 0x17, 0x1C, 0x1B, 0);
    ASSERT_NE(w, nullptr);
    // AVATAR places the cursor with 16 08 row column, sets a colour with 16 01 and repeats a
    // character with 19. The inside is cleared by one 16 0C command: colour 1B, 2 rows, 8 columns.
    // It starts at the cursor, which the left side of row 4 has just left at (4,3), so no cursor
    // move comes before it.
    EXPECT_EQ(
        visible(caller.take()),
        visible(std::string("\x16\x08\x03\x02\x16\x01\x17") + tl + "\x19" + hz +
                "\x02" + "\x16\x01\x1c Ab \x16\x01\x17" + "\x19" + hz + "\x02" +
                tr + std::string("\x16\x08\x04\x02") + vt +
                std::string("\x16\x0c\x1b\x02\x08") +  // area clear
                std::string("\x16\x01\x17\x16\x08\x04\x0b") + vt +
                std::string("\x16\x08\x05\x02") + vt +
                std::string("\x16\x08\x05\x0b") + vt +
                std::string("\x16\x08\x06\x02") + bl + "\x19" + hz + "\x08" +
                br));
    // The clear must fill exactly columns 3 to 10 of rows 4 and 5; column 11 still has to hold the
    // frame.
    EXPECT_EQ(kit.screen.at(4, 3), (Cell{' ', 0x1B}));
    EXPECT_EQ(kit.screen.at(5, 10), (Cell{' ', 0x1B}));
    EXPECT_EQ(kit.screen.at(5, 11), (Cell{0xB3, 0x17}));
    delete w;
  }
}

TEST(Window, TitlesArePaddedAndCut) {
  output_test::reset_kit(nullptr, Dialect::ansi);
  DoorWindow* headlines =
      door_window_create(1, 1, 51, 23, "Headlines", 0x17, 0x17, 0x1B, 0);
  ASSERT_NE(headlines, nullptr);
  // The inside is 49 wide. The title takes 9 characters and two blanks, so (49 - 11) / 2 = 19 line
  // characters stand on each side.
  EXPECT_EQ(rows_text(kit.screen, 1, 1),
            tl + repeat(hz, 19) + " Headlines " + repeat(hz, 19) + tr + "\n");
  EXPECT_EQ(rows_text(kit.screen, 23, 23), bl + repeat(hz, 49) + br + "\n");

  // 40 columns wide: inner 38, a 50-character title is cut to 34.
  const std::string title(50, 'T');
  DoorWindow* narrow =
      door_window_create(10, 5, 49, 9, title.c_str(), 0x17, 0x1C, 0x1B, 0);
  ASSERT_NE(narrow, nullptr);
  // Column 10 is index 9 of the text. The 34 characters kept and their two blanks fill 36 of the
  // inner 38, leaving one line character at each end. The length of 40 stops before column 51,
  // where the frame of the window beneath stands.
  EXPECT_EQ(rows_text(kit.screen, 5, 5).substr(9, 40),
            tl + hz + " " + std::string(34, 'T') + " " + hz + tr);
  // Too narrow for any title: drawn as untitled.
  DoorWindow* tiny =
      door_window_create(60, 5, 63, 7, "Hi", 0x17, 0x1C, 0x1B, 0);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(rows_text(kit.screen, 5, 5).substr(59), tl + hz + hz + tr + "\n");
  // Windows go in the reverse of the order they were made. The narrow one lies on top of the
  // headlines window and saved parts of it, so removing it last would draw those parts back on the
  // empty screen.
  EXPECT_EQ(door_window_remove(tiny), 1);
  EXPECT_EQ(door_window_remove(narrow), 1);
  EXPECT_EQ(door_window_remove(headlines), 1);
  // Every row is blank again: rows_text drops trailing blanks, which leaves one line end for each
  // of the 25 rows.
  EXPECT_EQ(rows_text(kit.screen, 1, 25), std::string(25, '\n'));
}

TEST(Window, FailuresLeaveBothScreensUnchanged) {
  struct Case {
    Dialect dialect;
    int left, top, right, bottom;
    bool status_line;
    int error;
  };
  // Each row breaks one rule. Error 2 is for a caller with neither ANSI nor AVATAR, 3 for a
  // rectangle that is too small or leaves the output area. A difference of 1 between opposite
  // edges would leave two frame lines and no inside.
  const Case cases[] = {
      {Dialect::ascii, 1, 1, 20, 10, false, 2},
      {Dialect::ansi, 5, 5, 6, 10, false, 3},   // right - left = 1
      {Dialect::ansi, 5, 5, 81, 10, false, 3},  // right 81
      {Dialect::ansi, 0, 5, 10, 10, false, 3},
      {Dialect::ansi, 5, 0, 10, 10, false, 3},
      {Dialect::ansi, 5, 5, 10, 6, false, 3},  // bottom - top = 1
      {Dialect::avatar, 5, 20, 10, 26, false, 3},
      {Dialect::ansi, 5, 20, 10, 24, true, 3},  // under the status line
  };
  for (const Case& c : cases) {
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    if (c.status_line) door_set_status_line(0);
    paint_background();
    // Taken after the status line and the pattern are in place, so rows 24 and 25 are compared
    // too. The take() that follows drops what the setup sent, and the later one sees the bytes of
    // the refused call alone.
    const ScreenModel before = kit.screen;
    caller.take();
    EXPECT_EQ(door_window_create(c.left, c.top, c.right, c.bottom, "x", 0x17,
                                 0x17, 0x17, 0),
              nullptr);
    EXPECT_EQ(door_control.last_error, c.error);
    EXPECT_EQ(caller.take(), "");
    EXPECT_EQ(kit.screen.cells, before.cells);
  }
  output_test::reset_kit(nullptr, Dialect::ansi);
  // A null window is refused with 0 and error 3, not taken as an empty one.
  EXPECT_EQ(door_window_remove(nullptr), 0);
  EXPECT_EQ(door_control.last_error, 3);
}

// A main screen as a display file leaves it: a few words on blank rows.
void paint_sparse_background() {
  kit.screen.fill(1, 1, 80, 25, Cell{' ', 0x07});
  // Words go on rows 2, 5 and so on to 23, from column 10; "News of row 2" fills columns 10 to 22.
  // The rest is long runs of equal blanks, which AVATAR can send as repeats.
  for (int row = 2; row <= 24; row += 3) {
    const std::string word = "News of row " + std::to_string(row);
    for (std::size_t i = 0; i < word.size(); ++i) {
      kit.screen.put(row, 10 + static_cast<int>(i),
                     Cell{static_cast<unsigned char>(word[i]), 0x1E});
    }
  }
}

// Removing windows in reverse order brings back exactly what was beneath,
// with the cursor and colour as just before the removal, and never sends
// more than repainting every covered cell (and putting the cursor and
// colour back) would.
TEST(Window, RemovalRestoresCellsCursorAndColourInFewBytes) {
  for (Dialect dialect : {Dialect::ansi, Dialect::avatar}) {
    // The dense pattern has no two equal neighbours and gives repeats nothing to work on, while
    // the sparse one is mostly runs, so the byte limits are tried at both extremes.
    for (bool sparse : {false, true}) {
      CallerLine caller(dialect);
      REQUIRE_LINE(caller);
      if (sparse) {
        paint_sparse_background();
      } else {
        paint_background();
      }
      const ScreenModel beneath = kit.screen;
      // The two windows do not overlap: this one covers columns 55 to 76, the list columns 1 to
      // 51. Removing the list must therefore leave this one standing.
      DoorWindow* help = door_window_create(55, 8, 76, 16, "Movement Keys",
                                            0x13, 0x1C, 0x1B, 0);
      DoorWindow* list =
          door_window_create(1, 1, 51, 23, "Headlines", 0x17, 0x17, 0x1B, 0);
      ASSERT_NE(help, nullptr);
      ASSERT_NE(list, nullptr);
      // Text, cursor and colour change after the windows are drawn. Removal has to wipe the text
      // and come back to (10,20) and 0x4F, not to the state the windows were created in.
      door_set_colour(7, 1);
      door_set_cursor(2, 4);
      door_printf("Some headline");
      door_set_cursor(10, 20);
      door_set_attribute(0x4F);
      caller.take();

      // What a plain repaint of the covered cells would send.
      ScreenModel copy = kit.screen;
      // The comparison writer works on a copied screen and colour, so measuring the plain repaint
      // leaves the kit as it is for the real removal.
      int16_t colour = kit.current_attribute;
      TerminalWriter plain(copy, colour, dialect);
      std::vector<Cell> saved;
      // Row by row, as CellBlock::at() reads them: (2,1) is cell (2 - 1) * 51 + 0 = 51 of 23 * 51
      // = 1173.
      for (int r = 1; r <= 23; ++r) {
        for (int c = 1; c <= 51; ++c) saved.push_back(beneath.at(r, c));
      }
      window_repaint(plain, CellBlock{1, 1, 51, 23, saved.data()},
                     RepaintPlan::plain);
      // A repaint leaves the cursor and colour at its last cell. Removal also puts both back, so
      // the plain count has to include the same two steps to be a fair limit.
      plain.cursor(10, 20);
      plain.attribute(0x4F);

      ASSERT_EQ(door_window_remove(list), 1);
      const std::string sent = caller.take();
      for (int r = 1; r <= 23; ++r) {
        for (int c = 1; c <= 51; ++c) {
          ASSERT_EQ(kit.screen.at(r, c), beneath.at(r, c)) << r << "," << c;
        }
      }
      EXPECT_LE(sent.size(), plain.bytes().size());
      if (sparse && dialect == Dialect::avatar) {
        EXPECT_LT(sent.size() * 3, plain.bytes().size());  // runs repeat
      }
      EXPECT_EQ(kit.screen.cursor_row, 10);
      EXPECT_EQ(kit.screen.cursor_column, 20);
      // The colour is kept in two places, the kit and the screen model, and they must agree, or
      // later colour changes would be worked out from a wrong start.
      EXPECT_EQ(kit.current_attribute, 0x4F);
      EXPECT_EQ(kit.screen.attribute, 0x4F);

      ASSERT_EQ(door_window_remove(help), 1);
      // With both windows gone the whole screen is compared, so stray changes outside the two
      // rectangles would show as well.
      EXPECT_EQ(kit.screen.cells, beneath.cells);
    }
  }
}

TEST(Scroll, AnsiResendsMovedCellsAndBlanksNewLines) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  paint_background();
  door_set_attribute(0x17);
  door_set_cursor(5, 5);
  const ScreenModel before = kit.screen;
  caller.take();
  // A positive distance moves the text up: row 2 takes what was on row 3, and so on to row 21,
  // which takes row 22. Row 22 is then new and blank in the current colour 0x17.
  ASSERT_EQ(door_scroll(2, 2, 50, 22, 1, 0), 1);
  const std::string sent = caller.take();
  for (int r = 2; r <= 21; ++r) {
    for (int c = 2; c <= 50; ++c)
      ASSERT_EQ(kit.screen.at(r, c), before.at(r + 1, c));
  }
  for (int c = 2; c <= 50; ++c)
    EXPECT_EQ(kit.screen.at(22, c), (Cell{' ', 0x17}));
  // Columns 1 and 51 lie just outside the rectangle and must keep their cells.
  EXPECT_EQ(kit.screen.at(22, 1), before.at(22, 1));
  EXPECT_EQ(kit.screen.at(22, 51), before.at(22, 51));
  // Row 22 comes in as 49 blanks (right is not 80), then the cursor returns.
  EXPECT_NE(sent.find("\x1b[22;2H" + std::string(49, ' ') + "\x1b[5;5H"),
            std::string::npos)
      << visible(sent);
  EXPECT_EQ(kit.screen.cursor_row, 5);
  EXPECT_EQ(kit.screen.cursor_column, 5);
  EXPECT_EQ(kit.current_attribute, 0x17);

  // A full-width rectangle blanks with ESC[K; a distance beyond the height
  // blanks every line; flags bit 0 leaves new lines alone.
  caller.take();
  // No colour change is expected among the bytes because 0x17 is still set, and ESC[K clears in
  // the current colour. The cursor goes back to (5,5), where it stood before the scroll.
  ASSERT_EQ(door_scroll(1, 3, 80, 4, -30, 0), 1);
  EXPECT_EQ(visible(caller.take()),
            visible("\x1b[3;1H\x1b[K\x1b[4;1H\x1b[K\x1b[5;5H"));
  EXPECT_EQ(rows_text(kit.screen, 3, 4), "\n\n");
  const ScreenModel kept = kit.screen;
  // A distance of 2 on two rows leaves no old line to move, and the flag keeps the new lines from
  // being blanked. Nothing is left to do, so no bytes go out.
  ASSERT_EQ(door_scroll(1, 10, 80, 11, 2, 1), 1);
  EXPECT_EQ(caller.take(), "");
  EXPECT_EQ(kit.screen.cells, kept.cells);
}

TEST(Scroll, AvatarSendsOneCommand) {
  CallerLine caller(Dialect::avatar);
  REQUIRE_LINE(caller);
  paint_background();
  door_set_attribute(0x1B);
  caller.take();
  const ScreenModel before = kit.screen;
  // A negative distance moves the text down: row 2 goes to row 5, and rows 2 to 4 come in blank.
  // The command 16 0B carries 3 lines, then top 2, left 2, bottom 0x16 (22) and right 0x32 (50),
  // so no cursor move is needed.
  ASSERT_EQ(door_scroll(2, 2, 50, 22, -3, 0), 1);
  EXPECT_EQ(visible(caller.take()),
            visible(std::string("\x16\x0b\x03\x02\x02\x16\x32", 7)));
  EXPECT_EQ(kit.screen.at(5, 2), before.at(2, 2));
  EXPECT_EQ(kit.screen.at(4, 2), (Cell{' ', 0x1B}));
  // A distance beyond the height is cut to it: 22 - 2 + 1 = 21 rows, sent as 0x15. Command 0A is
  // the upward scroll.
  ASSERT_EQ(door_scroll(2, 2, 50, 22, 30, 0), 1);
  EXPECT_EQ(visible(caller.take()),
            visible(std::string("\x16\x0a\x15\x02\x02\x16\x32", 7)));
  EXPECT_EQ(kit.screen.at(2, 2), (Cell{' ', 0x1B}));
  EXPECT_EQ(kit.screen.at(22, 50), (Cell{' ', 0x1B}));
  EXPECT_EQ(kit.screen.at(2, 51), before.at(2, 51));
}

TEST(Scroll, Failures) {
  struct Case {
    Dialect dialect;
    int left, top, right, bottom;
    bool status_line;
    int error;
  };
  const Case cases[] = {
      {Dialect::ansi, 5, 5, 4, 10, false, 3},
      {Dialect::ansi, 5, 5, 10, 4, false, 3},
      {Dialect::ansi, 0, 5, 10, 10, false, 3},
      {Dialect::ansi, 5, 5, 81, 10, false, 3},
      {Dialect::ansi, 1, 20, 80, 24, true, 3},  // row 24 is the status line
      {Dialect::ascii, 1, 1, 10, 10, false, 2},
  };
  for (const Case& c : cases) {
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    if (c.status_line) door_set_status_line(0);
    paint_background();
    const ScreenModel before = kit.screen;
    // Nothing is taken from the line before this call, so the empty result below also shows that
    // the status line and the pattern sent the caller nothing.
    EXPECT_EQ(door_scroll(c.left, c.top, c.right, c.bottom, 1, 0), 0);
    EXPECT_EQ(door_control.last_error, c.error);
    EXPECT_EQ(caller.take(), "");
    EXPECT_EQ(kit.screen.cells, before.cells);
  }
}

TEST(Cursor, PlacementAndClearToEndOfLine) {
  {
    CallerLine caller(Dialect::ansi);
    REQUIRE_LINE(caller);
    // Row 0 is off the screen. The bytes are taken after the second call, so they also show that
    // this refused one sent none.
    door_set_cursor(0, 5);
    EXPECT_EQ(door_control.last_error, 3);
    door_set_cursor(7, 78);
    EXPECT_EQ(caller.take(), "\x1b[7;78H");
    paint_background();
    door_set_attribute(0x1F);
    caller.take();
    door_clear_to_end_of_line();
    EXPECT_EQ(caller.take(), "\x1b[K");
    // The clear starts at the cursor's own cell, so columns 78 to 80 go and 77 characters stay.
    EXPECT_EQ(rows_text(kit.screen, 7, 7).size(), 78u);  // 77 kept + '\n'
    // The pattern gives row 7 the colour 0x07, so 0x1F here proves that the clear uses the current
    // colour.
    EXPECT_EQ(kit.screen.at(7, 80), (Cell{' ', 0x1F}));
    EXPECT_EQ(kit.screen.cursor_column, 78);
  }
  {
    CallerLine caller(Dialect::ascii);
    REQUIRE_LINE(caller);
    door_set_cursor(3, 3);
    EXPECT_EQ(door_control.last_error, 2);
    EXPECT_EQ(caller.take(), "");
    door_display_string("abc");
    caller.take();
    door_clear_to_end_of_line();  // at column 4: 76 blanks, 76 backspaces
    // The blanks cover columns 4 to 79 and stop short of column 80, where a character could wrap
    // the cursor to the next line and the backspaces would no longer bring it to column 4.
    EXPECT_EQ(caller.take(), std::string(76, ' ') + std::string(76, '\b'));
  }
}

TEST(SaveRestore, TwentyThreeRowsComeBackAtTheTop) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  paint_background();
  door_set_status_line(0);
  door_set_cursor(6, 9);
  door_set_attribute(0x1E);
  const ScreenModel saved_screen = kit.screen;
  // The filler 0xEE shows how far the save writes. Four header bytes hold the column, row, colour
  // and row count, then each row takes 160 bytes, two for each cell, so 23 rows end just before
  // offset 4 + 3680 = 3684.
  std::vector<unsigned char> block(door_screen_save_size, 0xEE);
  ASSERT_EQ(door_save_screen(block.data()), 1);
  EXPECT_EQ(block[0], 9);
  EXPECT_EQ(block[1], 6);
  EXPECT_EQ(block[2], 0x1E);
  EXPECT_EQ(block[3], 23);
  EXPECT_EQ(block[4 + 23 * 160], 0xEE);  // nothing written past 23 rows

  // Page 8 gives the status rows back, so the area has 25 rows at restore time. The 23 saved rows
  // go to the top, and rows 24 and 25 stay blank.
  door_set_status_line(8);
  door_clear_screen();
  caller.take();
  ASSERT_EQ(door_restore_screen(block.data()), 1);
  const std::string sent = caller.take();
  EXPECT_EQ(sent[0], '\f');
  for (int r = 1; r <= 23; ++r) {
    for (int c = 1; c <= 80; ++c)
      ASSERT_EQ(kit.screen.at(r, c), saved_screen.at(r, c));
  }
  EXPECT_EQ(rows_text(kit.screen, 24, 25), "\n\n");
  EXPECT_EQ(kit.screen.cursor_row, 6);
  EXPECT_EQ(kit.screen.cursor_column, 9);
  EXPECT_EQ(kit.current_attribute, 0x1E);

  // A 25-row block into a 23-row area: its top two rows are skipped.
  std::vector<unsigned char> full(door_screen_save_size);
  ASSERT_EQ(door_save_screen(full.data()), 1);
  EXPECT_EQ(full[3], 25);
  door_set_status_line(0);
  ASSERT_EQ(door_restore_screen(full.data()), 1);
  // The block has 25 rows and the area 23, so 25 - 23 = 2 rows are skipped: saved row 3 lands on
  // row 1, and the cursor goes from row 6 to row 4 to stay on its text.
  EXPECT_EQ(kit.screen.at(1, 1), saved_screen.at(3, 1));
  EXPECT_EQ(kit.screen.cursor_row, 4);

  EXPECT_EQ(door_save_screen(nullptr), 0);
  EXPECT_EQ(door_control.last_error, 3);
  EXPECT_EQ(door_restore_screen(nullptr), 0);
}

TEST(SaveRestore, PlainAsciiCallerGetsTheTextUpToTheCursor) {
  CallerLine caller(Dialect::ascii);
  REQUIRE_LINE(caller);
  door_display_string(
      "first  \r\n\r\nthird"
      "\r\n");
  door_display_string(std::string(80, 'w').c_str());
  door_display_string("fifth line");
  // The cursor is moved on the screen model because door_set_cursor refuses a plain ASCII caller.
  // It now stands inside the text of row 5, after "fif".
  kit.screen.move_cursor(5, 4);
  std::vector<unsigned char> block(door_screen_save_size);
  ASSERT_EQ(door_save_screen(block.data()), 1);
  door_clear_screen();
  caller.take();
  ASSERT_EQ(door_restore_screen(block.data()), 1);
  // Trailing blanks are dropped from each row. The row of 80 gets no line end because it wraps by
  // itself. Row 5 stops before column 4, which leaves the caller's cursor in the right place,
  // while the local screen below keeps the whole line.
  EXPECT_EQ(visible(caller.take()),
            visible("\ffirst\n\r\n\rthird\n\r" + std::string(80, 'w') + "fif"));
  EXPECT_EQ(rows_text(kit.screen, 1, 5),
            "first\n\nthird\n" + std::string(80, 'w') + "\nfifth line\n");
  EXPECT_EQ(kit.screen.cursor_row, 5);
  EXPECT_EQ(kit.screen.cursor_column, 4);
}

TEST(StatusLine, PagesChangeTheOutputArea) {
  output_test::reset_kit(nullptr, Dialect::ansi);
  std::strcpy(door_control.user_name, "Ann Caller");
  for (int row = 1; row <= 25; ++row) {
    // The letters A to Y mark the rows, so column 1 tells which old row each line came from.
    kit.screen.put(row, 1, Cell{static_cast<unsigned char>('A' + row - 1), 7});
  }
  kit.screen.move_cursor(25, 3);
  door_set_status_line(0);
  EXPECT_EQ(kit.screen.area_bottom, 23);
  // The cursor was on row 25: everything moved up two rows to keep it.
  EXPECT_EQ(kit.screen.at(1, 1).character, 'C');
  EXPECT_EQ(kit.screen.at(23, 1).character, 'Y');
  EXPECT_EQ(kit.screen.cursor_row, 23);
  EXPECT_EQ(kit.screen.cursor_column, 3);
  EXPECT_NE(rows_text(kit.screen, 24, 24).find("Ann Caller"),
            std::string::npos);
  EXPECT_NE(rows_text(kit.screen, 25, 25).find("Local"), std::string::npos);

  // The same page again does nothing; another page only redraws.
  kit.screen.put(24, 1, Cell{'#', 7});
  door_set_status_line(0);
  EXPECT_EQ(kit.screen.at(24, 1).character, '#');
  door_set_status_line(7);
  EXPECT_NE(rows_text(kit.screen, 24, 25).find("Alt-J shell"),
            std::string::npos);
  // The output area is already 23 rows high, so a change of page must not move the text up a
  // second time.
  EXPECT_EQ(kit.screen.at(1, 1).character, 'C');
  // Outside 0-8 counts as page 0.
  door_set_status_line(42);
  EXPECT_EQ(door_control.status_page, 0);

  door_set_status_line(8);
  EXPECT_EQ(kit.screen.area_bottom, 25);
  EXPECT_EQ(rows_text(kit.screen, 24, 25), "\n\n");
  EXPECT_EQ(kit.screen.at(24, 1), blank_cell);

  // Ignored while the status line is not enabled.
  door_control.status_line_enabled = 0;
  door_set_status_line(0);
  EXPECT_EQ(kit.screen.area_bottom, 25);
  // The page number stays at 8 too, so an ignored call leaves no trace in door_control.
  EXPECT_EQ(door_control.status_page, 8);
}

TEST(StatusLine, CallerPageShowsTheSessionAndFlags) {
  output_test::reset_kit(nullptr, Dialect::avatar);
  // The state is set before the page is drawn, partly in door_control and partly in kit, because
  // the page shows the values of that moment.
  door_control.rip = 1;
  door_control.baud_rate = 19200;
  door_control.node = 3;
  door_control.time_left = 42;
  kit.keyboard_off = true;
  kit.sysop_next = true;
  door_set_status_line(0);
  const std::string text = rows_text(kit.screen, 24, 25);
  for (const char* part :
       {"Node 3", "42 min", "19200", "RIP", "KEYBOARD OFF", "SYSOP NEXT"}) {
    // Rows 24 and 25 are searched as one text, so a part may move about the status line without
    // failing the test.
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
  door_control.rip = 0;
}

}  // namespace
