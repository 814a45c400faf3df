// One key is one key: wherever the door waits for a key, a caller's escape
// sequence (arrows, PgUp/PgDn, Home/End, Insert/Delete, function keys as
// VT100, xterm, SyncTERM, ANSI-BBS and AVATAR terminals send them) is one key
// press, never the letters inside it.
#include <gtest/gtest.h>

#include <memory>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::Story;

struct CallerKey {
  const char* name;
  std::string bytes;
};

const std::vector<CallerKey>& caller_keys() {
  static const std::vector<CallerKey> keys = {
      {"Up (ANSI)", "\x1b[A"},
      {"Down (VT100 application mode)", "\x1bOB"},
      {"Right (VT52)", std::string(1, '\x1b') + 'C'},
      {"F1 (VT100)", "\x1bOP"},
      {"F2 (VT100, SyncTERM)", "\x1bOQ"},
      {"F3 (VT100, SyncTERM)", "\x1bOR"},
      {"F4 (VT100, SyncTERM)", "\x1bOS"},
      {"F2 (VT52)", "\x1bQ"},
      {"F5 (xterm)", "\x1b[15~"},
      {"F7 (xterm)", "\x1b[18~"},
      {"F12 (xterm)", "\x1b[24~"},
      {"F1 (PuTTY)", "\x1b[11~"},
      {"F1 (Linux console)", "\x1b[[A"},
      {"PgUp (xterm)", "\x1b[5~"},
      {"PgDn (SyncTERM)", "\x1b[U"},
      {"PgDn (ANSI-BBS)", "\x1b[H\x1b[2J"},
      {"End (ANSI-BBS)", "\x1b[K"},
      {"Insert (VT220)", "\x1b[2~"},
      {"Insert (ANSI-BBS)", "\x1b[@"},
      {"Delete (VT220)", "\x1b[3~"},
      {"PgDn (AVATAR, 0 and scan code)", std::string("\0Q", 2)},
      {"PgUp (AVATAR, 0 and scan code)", std::string("\0I", 2)},
      {"Delete (AVATAR, 0 and scan code)", std::string("\0S", 2)},
      {"Down (AVATAR, 0 and scan code)", std::string("\0P", 2)},
      {"Home (ANSI-BBS, after the time-out)", "\x1b[H"},
  };
  return keys;
}

// Sends |key| and reads long enough for a sequence kept waiting to resolve.
void press_key(Door& door, const CallerKey& key) {
  door.send(key.bytes);
  door.process().read_for(350);
}

// True when |key| holds a letter of the main menu.
bool holds_menu_letter(const CallerKey& key) {
  return key.bytes.find_first_of("rsiqRSIQ") != std::string::npos;
}

size_t count_of(const std::string& text, std::string_view needle, size_t from) {
  size_t n = 0;
  for (size_t at = text.find(needle, from); at != std::string::npos;
       at = text.find(needle, at + needle.size()))
    ++n;
  return n;
}

// The row of the browser's marker "->" (columns 2 and 3), or -1.
int marker_row(VtScreen& screen) {
  for (int row = 1; row <= 25; ++row)
    if (screen.row_text(row).substr(1, 2) == "->") return row;
  return -1;
}

TEST(NewsKeys, TitleTakesASequenceAsItsOneKey) {
  // Before, F2 (ESC O Q) answered the title with its ESC and quit the door
  // with its Q at the main menu.
  struct Session {
    const CallerKey* key;
    std::unique_ptr<ScratchDir> dir;
    std::unique_ptr<Door> door;
  };
  std::vector<Session> sessions;
  for (const CallerKey& key : caller_keys()) {
    if (!holds_menu_letter(key)) continue;
    Session s{&key, std::make_unique<ScratchDir>(), nullptr};
    news_test::set_up_door_dir(*s.dir, news_test::numbered_stories(3));
    s.door = std::make_unique<Door>(*s.dir);
    sessions.push_back(std::move(s));
  }
  for (Session& s : sessions) {
    SCOPED_TRACE(s.key->name);
    ASSERT_TRUE(s.door->wait_row(23, "Hit any key"));
    press_key(*s.door, *s.key);
  }
  for (Session& s : sessions) {
    SCOPED_TRACE(s.key->name);
    ASSERT_TRUE(s.door->wait_text("Select from the headlines"));
    s.door->settle();
    EXPECT_EQ(s.door->screen().text().find("Random Help"), std::string::npos);
    EXPECT_EQ(s.door->screen().text().find("how to read the news"),
              std::string::npos);
    s.door->send("q");
    EXPECT_EQ(s.door->exit_code(), 0);
  }
}

TEST(NewsKeys, MainMenuIgnoresSequences) {
  ScratchDir dir;
  news_test::set_up_door_dir(dir, news_test::numbered_stories(3));
  Door door(dir);
  door.to_menu();
  const std::string menu = door.screen().text();
  for (const CallerKey& key : caller_keys()) {
    SCOPED_TRACE(key.name);
    press_key(door, key);
    door.settle();
    ASSERT_EQ(door.screen().text(), menu);
  }
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsKeys, ViewerPauseAndCloseTakeOneKeyEach) {
  // Headline 1 (the browser's first) has a page pause; each key goes on
  // once: at the pause the rest of the article comes in, and the next
  // closes it with the marker where it was (the P of F1 would move it down).
  std::vector<Story> stories = news_test::numbered_stories(3);
  stories.back().text = "Day~" + news_test::body_of_lines(25) + "~";
  ScratchDir dir;
  news_test::set_up_door_dir(dir, stories);
  Door door(dir);
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait([&] { return marker_row(door.screen()) == 2; }));
  door.settle();
  const std::string list = door.screen().text();
  for (const CallerKey& key : caller_keys()) {
    SCOPED_TRACE(key.name);
    door.send("\r");
    ASSERT_TRUE(door.wait_text(" Hit any key "));
    door.settle();
    press_key(door, key);
    ASSERT_TRUE(door.wait_text("Line25"));
    door.settle();
    EXPECT_EQ(door.screen().text().find(" Hit any key "), std::string::npos);
    press_key(door, key);
    ASSERT_TRUE(door.wait([&] { return door.screen().text() == list; }))
        << door.screen().text();
    door.settle();
    ASSERT_EQ(door.screen().text(), list);
  }
  door.quit();
}

TEST(NewsKeys, RandomReadingMovesOneArticleAKey) {
  ScratchDir dir;
  std::vector<Story> stories;
  for (int i = 1; i <= 4; ++i)
    stories.push_back({"Pick " + std::to_string(i), "Day~Pick ends here.~"});
  news_test::set_up_door_dir(dir, stories);
  Door door(dir);
  door.to_menu();
  door.send("r");
  ASSERT_TRUE(door.wait_text("Pick ends here."));
  door.settle();
  for (const CallerKey& key : caller_keys()) {
    SCOPED_TRACE(key.name);
    const size_t before = door.process().output().size();
    press_key(door, key);
    door.settle();
    EXPECT_EQ(count_of(door.process().output(), "Pick ends here.", before), 1u);
  }
  door.quit();
}

TEST(NewsKeys, DisplayFilePauseTakesASequenceAsOneKey) {
  // A title of 30 lines pauses after 20; the S of F4 (ESC O S) stopped the
  // file there before.
  ScratchDir dir;
  news_test::set_up_door_dir(dir, news_test::numbered_stories(2));
  std::string title = "\x1b[2J\x1b[H";
  for (int i = 1; i <= 30; ++i)
    title += "Title line " + std::to_string(i) + "\r\n";
  dir.write("gazette.ANS", title);
  Door door(dir);
  ASSERT_TRUE(door.wait_text("Continue? [Y/n/=]"));
  door.settle();
  for (const CallerKey& key : caller_keys()) {
    SCOPED_TRACE(key.name);
    press_key(door, key);
    door.settle();
    ASSERT_NE(door.screen().text().find("Continue? [Y/n/=]"),
              std::string::npos);
    ASSERT_EQ(door.screen().text().find("Title line 21"), std::string::npos);
  }
  door.send("y");
  ASSERT_TRUE(door.wait_text("Title line 30"));
  ASSERT_TRUE(door.wait_row(23, "Hit any key"));
  door.send("\x1b[B");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsKeys, LineModePromptsTakeASequenceAsOneKey) {
  // A plain caller's headline prompt types no letter of a sequence (the Q
  // of F2 left the list, the 1 of F1 in PuTTY's form was typed); at the end
  // of an article a sequence is the one key that brings the list back.
  ScratchDir dir;
  news_test::set_up_door_dir(dir, news_test::numbered_stories(3));
  dir.write("DOOR.SYS", news_test::door_sys("NG"));
  Door door(dir);
  ASSERT_TRUE(door.process().wait_for("Hit any key"));
  door.send(" ");
  ASSERT_TRUE(door.process().wait_for("Your choice:"));
  door.send("s");
  ASSERT_TRUE(door.process().wait_for("P back, Q quit: "));
  door.settle();
  for (const CallerKey& key : caller_keys()) {
    SCOPED_TRACE(key.name);
    press_key(door, key);
    door.settle();
    door.send("2\r");
    ASSERT_TRUE(door.process().wait_for("Story number 2 body."));
    ASSERT_TRUE(door.process().wait_for("Hit any key"));
    door.settle();
    const size_t before = door.process().output().size();
    press_key(door, key);
    ASSERT_TRUE(door.process().wait_for("P back, Q quit: "));
    door.settle();
    EXPECT_EQ(door.process().output().find("Story number", before),
              std::string::npos);
  }
  door.send("q");
  ASSERT_TRUE(door.process().wait_for("Your choice:"));
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsKeys, KeysWaitingBeforeTheStartAreDiscarded) {
  // The line feed of the Enter a host's menu took, and a q typed ahead,
  // wait on the line before the door starts (a small starter holds the door
  // back until they do): the title still waits for a key of its own.
  ScratchDir dir;
  news_test::set_up_door_dir(dir, news_test::numbered_stories(3));
  const std::string starter =
      "import os, select, sys\n"
      "select.select([3], [], [], 10)\n"
      "os.execv(sys.argv[1], sys.argv[1:])\n";
  DoorProcess door({"/usr/bin/python3", "-c", starter,
                    build_path("news/gazette"), "-HANDLE", "3"},
                   dir.path(), LineKind::socket);
  door.send("\nq");
  ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
  door.read_for(500);
  EXPECT_EQ(door.screen().text().find("Select from the headlines"),
            std::string::npos)
      << door.screen().text();
  door.send(" ");
  ASSERT_TRUE(news_test::screen_shows(door, "Select from the headlines"));
  door.settle();
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

}  // namespace
