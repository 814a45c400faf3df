// The headline browser from the caller's side: the windows, line and page
// moves over lists of several lengths, the key table, and the marker that
// never leaves the list area.
#include <gtest/gtest.h>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::numbered_stories;
using news_test::set_up_door_dir;

// The row of the one marker "->" on the screen (columns 2 and 3), or -1
// when there is none or more than one.
int marker_row(VtScreen& s) {
  int found = -1;
  for (int row = 1; row <= 25; ++row) {
    if (s.row_text(row).substr(1, 2) == "->") {
      if (found != -1) return -1;
      found = row;
    }
  }
  return found;
}

// The headline shown on |row| (columns 4 to 50), trailing blanks removed.
std::string headline_on(VtScreen& s, int row) {
  std::string text = s.row_text(row).substr(3, 47);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string h(int n) { return "Headline " + std::to_string(n); }

class NewsBrowser : public ::testing::Test {
 protected:
  void open(int headlines) { open(numbered_stories(headlines)); }
  void open(const std::vector<news_test::Story>& stories) {
    set_up_door_dir(dir_, stories);
    door_ = std::make_unique<Door>(dir_);
    door_->to_menu();
    door_->send("s");
    ASSERT_TRUE(door_->wait([&] { return marker_row(screen()) == 2; }));
    door_->settle();
  }
  VtScreen& screen() { return door_->screen(); }
  // Sends |keys| and waits for the marker on |row| beside headline |marked|
  // with headline |top| on row 2.
  void expect_after(std::string_view keys, int top, int row, int marked) {
    door_->send(keys);
    bool ok = door_->wait([&] {
      return marker_row(screen()) == row && headline_on(screen(), 2) == h(top) &&
             headline_on(screen(), row) == h(marked);
    });
    EXPECT_TRUE(ok) << "after keys " << ::testing::PrintToString(std::string(keys))
                    << ": want top " << top << ", marker on row " << row
                    << " at " << marked << "; screen:\n" << screen().text();
  }
  // Sends |keys| and checks that the screen stays as it was.
  void expect_no_change(std::string_view keys) {
    std::string before = screen().text();
    door_->send(keys);
    door_->settle();
    EXPECT_EQ(screen().text(), before) << "keys " << ::testing::PrintToString(std::string(keys));
  }
  ScratchDir dir_;
  std::unique_ptr<Door> door_;
};

TEST_F(NewsBrowser, WindowsAndFirstPage) {
  open(5);
  VtScreen& s = screen();
  EXPECT_NE(s.row_text(1).find("\xC4 Headlines \xC4"), std::string::npos);
  EXPECT_EQ(s.character(1, 1), 0xDA);
  EXPECT_EQ(s.character(23, 51), 0xD9);
  EXPECT_EQ(s.attribute(1, 1), 0x17);
  EXPECT_NE(s.row_text(8).find(" Movement Keys "), std::string::npos);
  EXPECT_EQ(s.row_text(9).substr(56, 17), "Arrow keys, D & U");
  EXPECT_EQ(s.row_text(10).substr(56, 17), "move line by line");
  EXPECT_EQ(s.row_text(14).substr(56, 16), "Ctrl-D for pages");
  EXPECT_EQ(s.row_text(16).substr(59, 9), "Q to quit");
  EXPECT_EQ(s.attribute(16, 60), 0x1C);  // bright red on blue
  EXPECT_EQ(s.attribute(16, 62), 0x17);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(headline_on(s, i + 1), h(i));
  for (int row = 7; row <= 22; ++row) EXPECT_EQ(headline_on(s, row), "") << row;
  EXPECT_EQ(s.attribute(2, 2), 0x1F);  // the marker, bright white on blue
  EXPECT_EQ(s.attribute(2, 4), 0x17);  // headlines grey on blue
  // Quitting the browser brings the main screen back.
  door_->send("q");
  ASSERT_TRUE(door_->wait_text("Select from the headlines"));
  door_->settle();
  EXPECT_EQ(s.text().find("Movement Keys"), std::string::npos);
  door_->send("q");
  EXPECT_EQ(door_->exit_code(), 0);
}

TEST_F(NewsBrowser, FiveHeadlines) {
  open(5);
  expect_no_change("u");      // line up on the first headline
  expect_no_change("\x15");   // page up on the first
  expect_after("dddddddd", 1, 6, 5);  // line down stops on the last
  expect_no_change("d");
  expect_no_change("\x04");   // page down on the last
  expect_after("G", 1, 2, 1);
  // Page down from row 2: the fifth headline alone, the rest painted blue.
  expect_after("Q", 5, 2, 5);
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(headline_on(screen(), row), "") << row;
    EXPECT_EQ(screen().attribute(row, 2), 0x11) << row;
    EXPECT_EQ(screen().attribute(row, 46), 0x11) << row;
  }
  expect_after("I", 1, 2, 1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(headline_on(screen(), i + 1), h(i));
  door_->quit();
}

TEST_F(NewsBrowser, LastPageLeavesNoTailOfLongHeadlines) {
  // Headlines that fill the area's whole width, columns 4 to 50.
  std::vector<news_test::Story> stories;
  for (int i = 8; i >= 1; --i)
    stories.push_back(
        {"Headline " + std::to_string(i) + std::string(31, '.') + "Debate",
         "Day~Body.~"});
  open(stories);
  ASSERT_EQ(screen().row_text(4).substr(46, 4), "bate");
  door_->send("Q");
  ASSERT_TRUE(door_->wait([&] {
    return screen().row_text(3).substr(3, 43) == std::string(43, ' ');
  })) << screen().text();
  door_->settle();
  for (int row = 3; row <= 22; ++row) {
    EXPECT_EQ(screen().row_text(row).substr(1, 49), std::string(49, ' '))
        << row;
    for (int column = 2; column <= 50; ++column)
      ASSERT_EQ(screen().attribute(row, column), 0x11) << row << "," << column;
  }
  EXPECT_EQ(screen().character(3, 51), 0xB3) << "the frame stays";
  door_->quit();
}

TEST_F(NewsBrowser, TwentyOneHeadlinesFillTheAreaExactly) {
  open(21);
  EXPECT_EQ(headline_on(screen(), 22), h(21));
  expect_after(std::string(20, 'd'), 1, 22, 21);
  expect_no_change("d");
  door_->quit();
}

TEST_F(NewsBrowser, FortyTwoHeadlinesPageDownToTheLast) {
  open(42);
  expect_after("Q", 22, 22, 42);
  EXPECT_EQ(headline_on(screen(), 12), h(32));
  expect_no_change("Q");
  door_->quit();
}

TEST_F(NewsBrowser, FortyThreeHeadlinesScrollAndPageBack) {
  open(43);
  expect_after("Q", 22, 22, 42);
  // Line down at the bottom row scrolls the list area by one line.
  expect_after("d", 23, 22, 43);
  EXPECT_EQ(headline_on(screen(), 21), h(42));
  EXPECT_EQ(screen().character(1, 51), 0xBF) << "the frame stays";
  expect_no_change("d");
  // Line up back to the top row, then past it: the area scrolls down.
  expect_after(std::string(20, 'u'), 23, 2, 23);
  expect_after("u", 22, 2, 22);
  EXPECT_EQ(headline_on(screen(), 22), h(42));
  // Page up counts 21 back from the marked headline.
  expect_after(std::string(20, 'd'), 22, 22, 42);
  expect_after("I", 21, 2, 21);
  EXPECT_EQ(headline_on(screen(), 22), h(41));
  door_->quit();
}

TEST_F(NewsBrowser, KeyTable) {
  open(43);
  // Line moves by each of their keys; keys outside the table do nothing, so
  // the next move starts where the last one left the marker.
  expect_after("d", 1, 3, 2);
  expect_after("P", 1, 4, 3);
  expect_after("\x1b[B", 1, 5, 4);   // Down
  expect_after("\x18", 1, 6, 5);     // Ctrl-X
  expect_after("\x1bOB", 1, 7, 6);   // Down, application mode
  expect_after("u", 1, 6, 5);
  expect_after("H", 1, 5, 4);
  expect_after("\x1b[A", 1, 4, 3);   // Up
  expect_after("\x05", 1, 3, 2);     // Ctrl-E
  expect_after("DU\x1b[Dxz" "d", 1, 4, 3);  // D, U, Left, x, z ignored
  // Page moves by each of their keys, alternating down and up.
  expect_after("Q", 22, 22, 42);
  expect_after("I", 21, 2, 21);
  expect_after("\x1b[H\x1b[2J", 42, 3, 43);  // PgDn
  expect_after("\x1b[M", 22, 2, 22);         // PgUp
  expect_after("\x1b[K", 43, 2, 43);         // End
  expect_after("\x1b[H", 22, 2, 22);         // Home, after the time-out
  expect_after("O", 43, 2, 43);
  expect_after("G", 22, 2, 22);
  expect_after("\x1b[C", 43, 2, 43);         // Right
  expect_after("\x15", 22, 2, 22);           // Ctrl-U
  expect_after("\x04", 43, 2, 43);           // Ctrl-D
  expect_after("\x1bOH", 22, 2, 22);         // Home, application mode
  expect_after("M", 43, 2, 43);
  door_->quit();
}

// The keys of today's terminal programs move the list as the keys they
// stand for, in the same order of moves as KeyTable.
TEST_F(NewsBrowser, TodaysTerminalKeys) {
  open(43);
  expect_after("d", 1, 3, 2);
  expect_after("P", 1, 4, 3);
  expect_after("\x1b[6~", 22, 22, 42);  // PgDn: xterm, PuTTY
  expect_after("\x1b[5~", 21, 2, 21);   // PgUp
  expect_after("\x1b[U", 42, 3, 43);    // PgDn: SyncTERM
  expect_after("\x1b[V", 22, 2, 22);    // PgUp: SyncTERM
  expect_after("\x1b[4~", 43, 2, 43);   // End: PuTTY
  expect_after("\x1b[1~", 22, 2, 22);   // Home: PuTTY
  expect_after("\x1b[8~", 43, 2, 43);   // End: rxvt
  expect_after("\x1b[7~", 22, 2, 22);   // Home: rxvt
  expect_after("\x1b[F", 43, 2, 43);    // End: xterm
  expect_after("\x1bOH", 22, 2, 22);    // Home: xterm, cursor-key mode
  expect_after("\x1bOF", 43, 2, 43);    // End: xterm, cursor-key mode
  door_->quit();
}

TEST_F(NewsBrowser, EmptyList) {
  open(0);
  EXPECT_EQ(headline_on(screen(), 2), "");
  expect_no_change("dQ\x1b[Bu\x15I");
  // Enter has nothing to open: a notice, a key, and the browser is back.
  std::string before = screen().text();
  door_->send("\r");
  ASSERT_TRUE(door_->wait_text("There is no news to read."));
  door_->send("x");
  door_->settle();
  EXPECT_EQ(screen().text(), before);
  // Random reading from the menu says the same.
  door_->send("q");
  ASSERT_TRUE(door_->wait_text("Select from the headlines"));
  door_->settle();
  door_->send("r");
  ASSERT_TRUE(door_->wait_text("There is no news to read."));
  door_->send("x");
  door_->settle();
  door_->send("q");
  EXPECT_EQ(door_->exit_code(), 0);
}

}  // namespace

// A headline of the full 80 characters stays inside the list window (cut at
// column 50), widens the viewer's window to fit, and leaves nothing behind on
// the main screen once both are closed.
TEST(NewsBrowserLongHeadline, StaysInsideItsWindows) {
  ScratchDir dir;
  std::string long_headline =
      "County Board Approves Plan to Light the Old Mill Trail From Elm Street "
      "to Quarry";
  ASSERT_EQ(long_headline.size(), 80u);
  set_up_door_dir(dir, {{"Second", "Day~Short body.~"},
                        {long_headline, "Day~A short body under it.~"}});
  Door door(dir);
  door.to_menu();
  std::string menu = door.screen().text();
  door.send("s");
  ASSERT_TRUE(door.wait([&] { return marker_row(door.screen()) == 2; }));
  door.settle();
  VtScreen& s = door.screen();
  EXPECT_EQ(headline_on(s, 2), long_headline.substr(0, 47));
  EXPECT_EQ(s.character(2, 51), 0xB3) << "the frame stays";
  EXPECT_EQ(headline_on(s, 3), "Second") << "nothing wrapped onto row 3";
  door.send("\r");
  ASSERT_TRUE(door.wait_row(5, "A short body under it."));
  door.settle();
  // Widened to the widest window the browser can centre, 73 characters of
  // headline: left 1, right 79; the headline from column 4.
  EXPECT_EQ(s.row_text(3).substr(3, 73), long_headline.substr(0, 73));
  EXPECT_EQ(s.character(2, 1), 0xDA);
  EXPECT_EQ(s.character(2, 79), 0xBF);
  door.send("x");
  door.settle();
  door.send("q");
  door.settle();
  EXPECT_EQ(s.text(), menu) << "the main screen is back as it was";
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}
