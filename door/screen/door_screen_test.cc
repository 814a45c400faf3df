// What the caller sees: the kit's bytes go over a real socketpair into a
// real terminal emulator (libvterm), whose screen must match the kit's local
// model cell by cell (character and colour) after every step of the screens
// the news reader draws. AVATAR has no packaged emulator: its bytes are
// played back through the kit's own AVATAR interpreter and must rebuild the
// model too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "door/screen/local_terminal.h"
#include "door/screen/output_test_support.h"
#include "door/screen/window.h"
#include "tests/testlib/testlib.h"

namespace {

using output_test::CallerLine;

// A full-screen ANSI main screen: colours, bright, flashing, clear to end of
// line, 80-column rows, and a last row without a line end.
std::string main_screen_art() {
  std::string art = "\x1b[2J\x1b[1;1H";
  const char* colours[] = {"\x1b[0;1;33;44m", "\x1b[0;36;40m",
                           "\x1b[0;5;31;47m", "\x1b[0;32;40m", "\x1b[1;37;41m"};
  for (int row = 1; row <= 25; ++row) {
    art += colours[row % 5];
    if (row % 4 == 0) {
      art += std::string(80, static_cast<char>(0xB0 + row % 3));  // shading
    } else {
      char text[96];
      std::snprintf(text, sizeof text, "  Row %02d of the Gazette main screen",
                    row);
      art += text;
      art += "\x1b[?25l\x1b[K";  // a mode change, then clear to end of line
    }
    if (row < 25) art += "\r\n";
  }
  art += "\x1b[0m\x1b[20;51H";
  return art;
}

class CallerScreen {
 public:
  explicit CallerScreen(Dialect dialect) : caller_(dialect) {}
  bool ok() const { return caller_.ok(); }
  // Feeds what the kit sent since the last step to the emulator and checks
  // that it shows the local model on rows |first|..|last|.
  void check(const char* step, int first = 1, int last = 25) {
    const std::string bytes = caller_.take();
    all_ += bytes;
    if (kit_dialect() == Dialect::avatar) {
      avatar_.feed(
          {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
          avatar_screen_);
    } else {
      vt_.feed(bytes);
    }
    int mismatches = 0;
    for (int row = first; row <= last; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const Cell want = kit.screen.at(row, column);
        const Cell got = seen(row, column);
        if (want == got) continue;
        // A blank shows only its background: terminals erase with the
        // background colour and their own foreground.
        if (want.character == ' ' && got.character == ' ' &&
            (want.attribute & 0x70) == (got.attribute & 0x70)) {
          continue;
        }
        if (++mismatches <= 5) {
          ADD_FAILURE() << step << ": (" << row << "," << column << ") model '"
                        << want.character << "' " << std::hex
                        << int(want.attribute) << ", caller sees '"
                        << got.character << "' " << int(got.attribute);
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << step;
  }
  void check_cursor(const char* step) {
    if (kit_dialect() == Dialect::avatar) {
      EXPECT_EQ(avatar_screen_.cursor_row, kit.screen.cursor_row) << step;
      EXPECT_EQ(avatar_screen_.cursor_column, kit.screen.cursor_column) << step;
    } else {
      EXPECT_EQ(vt_.cursor_row(), kit.screen.cursor_row) << step;
      EXPECT_EQ(vt_.cursor_column(), kit.screen.cursor_column) << step;
    }
  }
  std::size_t bytes_sent() const { return all_.size(); }

 private:
  Cell seen(int row, int column) const {
    if (kit_dialect() == Dialect::avatar) return avatar_screen_.at(row, column);
    return Cell{vt_.character(row, column), vt_.attribute(row, column)};
  }
  CallerLine caller_;
  VtScreen vt_;
  ScreenModel avatar_screen_;
  LocalTerminal avatar_;
  std::string all_;
};

// The news reader's print_at: cursor, colour, text unchanged.
void print_at(int fore, int back, int row, int column, const char* text) {
  door_set_cursor(row, column);
  door_set_colour(fore, back);
  door_display_string(text);
}

std::string headline(int n) {
  char text[64];
  std::snprintf(text, sizeof text, "Headline number %d about the village", n);
  return text;
}

// The headline browser's screens over the main screen: both windows, the
// help texts, a page of headlines, marker moves, scrolls both ways, a page
// fill and the removal of both windows.
void browse(CallerScreen& screen, int last_row) {
  DoorWindow* help =
      door_window_create(55, 8, 76, 16, "Movement Keys", 0x13, 0x1C, 0x1B, 0);
  ASSERT_NE(help, nullptr);
  door_set_cursor(9, 57);
  door_printf("`grey on blue`Arrow keys, D & U");
  door_set_cursor(10, 57);
  door_printf("move line by line");
  door_set_cursor(16, 60);
  door_printf("`bright red on blue`Q`grey on blue` to quit");
  screen.check("help window", 1, last_row);
  DoorWindow* list =
      door_window_create(1, 1, 51, 23, "Headlines", 0x17, 0x17, 0x1B, 0);
  ASSERT_NE(list, nullptr);
  door_set_colour(7, 1);
  for (int row = 2; row <= 22; ++row) {
    door_set_cursor(row, 4);
    door_printf("%s", headline(row - 1).c_str());
  }
  print_at(15, 1, 2, 2, "->");
  screen.check("headlines", 1, last_row);
  screen.check_cursor("headlines");

  door_set_colour(7, 1);
  print_at(7, 1, 2, 2, "  ");
  print_at(15, 1, 3, 2, "->");
  screen.check("line down", 1, last_row);

  for (int distance : {1, -1, 1, 1}) {
    door_set_colour(7, 1);
    print_at(7, 1, 22, 2, "  ");
    ASSERT_EQ(door_scroll(2, 2, 50, 22, distance, 0), 1);
    screen.check("scroll", 1, last_row);
    screen.check_cursor("scroll");
    const int row = distance > 0 ? 22 : 2;
    door_set_cursor(row, 4);
    door_printf("%s", headline(40 + distance).c_str());
    print_at(15, 1, row, 2, "->");
    screen.check("scrolled in", 1, last_row);
  }

  for (int row = 2; row <= 6; ++row) {  // a short last page
    print_at(7, 1, row, 2, std::string(49, ' ').c_str());
    door_set_cursor(row, 4);
    door_printf("%s", headline(60 + row).c_str());
  }
  door_set_colour(1, 1);
  for (int row = 7; row <= 22; ++row) {
    door_set_cursor(row, 2);
    door_printf("%s", std::string(45, ' ').c_str());
  }
  door_set_colour(7, 1);
  screen.check("page fill", 1, last_row);

  ASSERT_EQ(door_window_remove(list), 1);
  screen.check("list removed", 1, last_row);
  screen.check_cursor("list removed");
  ASSERT_EQ(door_window_remove(help), 1);
  screen.check("help removed", 1, last_row);
}

class InScratch : public ::testing::Test {
 protected:
  ScratchDir dir_;
  WorkingDirectory cwd_{dir_.path()};
};

using CallerSees = InScratch;

TEST_F(CallerSees, BrowserOverAFullScreenDisplayFile) {
  dir_.write("gazmain.ans", main_screen_art());
  for (Dialect dialect : {Dialect::ansi, Dialect::avatar}) {
    CallerScreen screen(dialect);
    REQUIRE_LINE(screen);
    // AVATAR callers get the file through the same interpreter: what
    // matters is what the kit's own commands do on top of it.
    door_control.page_pausing = 0;
    ASSERT_TRUE(door_send_file("gazmain"));
    screen.check("main screen");
    screen.check_cursor("main screen");
    const ScreenModel main_screen = kit.screen;
    browse(screen, 25);
    EXPECT_EQ(kit.screen.cells, main_screen.cells);
  }
}

TEST_F(CallerSees, TheDoorsOwnMainScreenFile) {
  const std::string sample = source_path("samples/door/gazmain.ANS");
  FILE* file = std::fopen(sample.c_str(), "rb");
  if (!file) GTEST_SKIP() << "no sample main screen";
  std::string art;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
    art.append(buffer, n);
  std::fclose(file);
  dir_.write("GAZMAIN.ANS", art);
  CallerScreen screen(Dialect::ansi);
  REQUIRE_LINE(screen);
  ASSERT_TRUE(door_send_file("gazmain"));
  screen.check("sample main screen");
  door_set_status_line(0);
  const ScreenModel main_screen = kit.screen;
  browse(screen, 23);
  EXPECT_EQ(kit.screen.cells, main_screen.cells);
}

TEST_F(CallerSees, ViewerErrorBarAndScreenRestore) {
  for (Dialect dialect : {Dialect::ansi, Dialect::avatar}) {
    CallerScreen screen(dialect);
    REQUIRE_LINE(screen);
    door_set_status_line(0);
    for (int row = 1; row <= 23; ++row) {
      door_set_cursor(row, 1);
      door_set_colour(row % 7 + 1, row % 3);
      door_printf("Background line %d with some words on it", row);
    }
    screen.check("background", 1, 23);

    // The viewer: a window sized to the text, lines, the first-page prompt
    // and the rest scrolled in.
    DoorWindow* viewer = door_window_create(20, 2, 61, 23, nullptr, 7, 7, 7, 0);
    ASSERT_NE(viewer, nullptr);
    door_set_colour(15, 0);
    door_set_cursor(3, 23);
    door_printf("%s", "The headline of the story");
    door_set_colour(7, 0);
    for (int row = 5; row <= 21; ++row) {
      door_set_cursor(row, 23);
      door_printf("line %d of the article text here", row);
    }
    print_at(0, 3, 22, 21, " Hit any key ");
    screen.check("viewer first page", 1, 23);
    print_at(7, 0, 22, 21, "             ");
    for (int n = 0; n < 3; ++n) {
      door_set_colour(7, 0);
      door_set_cursor(22, 23);
      door_printf("scrolled line %d", n);
      ASSERT_EQ(door_scroll(21, 3, 60, 22, 1, 0), 1);
      screen.check("viewer scroll", 1, 23);
    }

    // The error bar across the whole width, its message placed by line
    // feeds.
    DoorWindow* bar =
        door_window_create(1, 5, 80, 7, "File error", 0x4F, 0x4F, 0x7F, 0);
    ASSERT_NE(bar, nullptr);
    screen.check("error bar", 1, 23);
    door_set_colour(0, 7);
    door_set_cursor(4, 23);
    door_printf("\n\n%s\n\n", "Cannot open the instruction file!");
    screen.check("error message", 1, 23);
    screen.check_cursor("error message");
    ASSERT_EQ(door_window_remove(bar), 1);
    screen.check("error bar removed", 1, 23);
    ASSERT_EQ(door_window_remove(viewer), 1);
    screen.check("viewer removed", 1, 23);

    // Around a sysop chat: saved, cleared and written over, restored.
    std::vector<unsigned char> saved(door_screen_save_size);
    const ScreenModel before = kit.screen;
    ASSERT_EQ(door_save_screen(saved.data()), 1);
    door_clear_screen();
    door_display_string("Sysop: hello there\r\nCaller: hi\r\n");
    screen.check("chat", 1, 23);
    ASSERT_EQ(door_restore_screen(saved.data()), 1);
    screen.check("restored", 1, 23);
    screen.check_cursor("restored");
    EXPECT_EQ(kit.screen.cells, before.cells);
    EXPECT_EQ(kit.screen.cursor_row, before.cursor_row);
  }
}

}  // namespace
