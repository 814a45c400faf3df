// The door's screens as a caller sees them, through the real door on a
// socket and a real terminal emulator: every window the door opens over its
// main screen gives back the main screen cell for cell (characters and
// colours) when it goes, and a long title file pauses every screen with the
// prompt and stops on its keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::numbered_stories;
using news_test::set_up_door_dir;

// The caller's whole screen: characters and colours of every cell.
struct Snapshot {
  std::vector<unsigned char> characters;
  std::vector<unsigned char> attributes;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(VtScreen& screen) {
  Snapshot s;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      s.characters.push_back(screen.character(row, column));
      const unsigned char a = screen.attribute(row, column);
      // A blank shows only its background.
      s.attributes.push_back(screen.character(row, column) == ' ' ? a & 0x70
                                                                  : a);
    }
  }
  return s;
}

// Where two snapshots differ, for a failure message.
std::string differences(const Snapshot& want, const Snapshot& got) {
  std::string text;
  int shown = 0;
  for (std::size_t i = 0; i < want.characters.size() && shown < 8; ++i) {
    if (want.characters[i] == got.characters[i] &&
        want.attributes[i] == got.attributes[i]) {
      continue;
    }
    char line[96];
    std::snprintf(line, sizeof line,
                  "(%zu,%zu) want '%c' %02x, got '%c' %02x\n", i / 80 + 1,
                  i % 80 + 1, want.characters[i], want.attributes[i],
                  got.characters[i], got.attributes[i]);
    text += line;
    ++shown;
  }
  return text;
}

TEST(DoorScreen, MainScreenComesBackCellForCellAfterEachWindow) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(30));
  Door door(dir);
  door.to_menu();
  const Snapshot main_screen = snapshot(door.screen());

  struct Visit {
    const char* what;
    std::string keys;   // opens the screen and moves in it
    const char* shows;  // text that shows once it is open
    std::string close;  // keys that close it again
  };
  const Visit visits[] = {
      {"browser with line, page and scroll moves", "s", "Headlines",
       std::string("dddddddddddddddddddddd") + "Q" + "u" + "G" + "q"},
      {"instructions", "i", "", " "},
      {"article from the browser", "s\r", "Story number", " q"},
  };
  for (const Visit& v : visits) {
    door.send(v.keys);
    if (*v.shows) {
      ASSERT_TRUE(door.wait_text(v.shows)) << v.what;
    }
    door.settle();
    EXPECT_NE(snapshot(door.screen()), main_screen)
        << v.what << " never showed";
    door.send(v.close);
    // Wait for the main screen rather than for a pause in the output: a
    // loaded machine can stall the door mid-repaint.
    door.wait([&] { return snapshot(door.screen()) == main_screen; });
    door.settle();
    const Snapshot after = snapshot(door.screen());
    EXPECT_EQ(after, main_screen)
        << v.what << ":\n"
        << differences(main_screen, after) << door.screen().text();
  }
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(DoorScreen, LongTitleFilePausesEveryScreenAndStopsOnItsKeys) {
  std::string title;
  for (int i = 1; i <= 30; ++i)
    title += "Title line " + std::to_string(i) + "\r\n";
  struct Case {
    const char* answer;
    int last_line_shown;
  };
  const Case cases[] = {{"y", 30}, {"n", 20}};
  for (const Case& c : cases) {
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(3));
    // The door's file names are matched without regard to case.
    for (const char* name : {"gazette.ANS", "gazette.AVT", "gazette.ASC"}) {
      std::remove(dir.file(name).c_str());
    }
    dir.write("Gazette.Ans", title);
    Door door(dir);
    ASSERT_TRUE(door.process().wait_for("Continue? [Y/n/=]")) << c.answer;
    door.settle();
    const std::string before_prompt = door.process().output();
    EXPECT_NE(before_prompt.find("Title line 20\r\n"), std::string::npos);
    EXPECT_EQ(before_prompt.find("Title line 21"), std::string::npos);
    door.send(c.answer);
    ASSERT_TRUE(door.wait_row(23, "Hit any key")) << c.answer;
    const std::string& all = door.process().output();
    const std::string last =
        "Title line " + std::to_string(c.last_line_shown) + "\r\n";
    EXPECT_NE(all.find(last), std::string::npos) << c.answer;
    EXPECT_EQ(all.find("Title line " + std::to_string(c.last_line_shown + 1) +
                       "\r\n"),
              std::string::npos)
        << c.answer;
    // The prompt was erased from the caller's screen.
    EXPECT_EQ(door.screen().text().find("Continue?"), std::string::npos);
    door.send(" ");
    ASSERT_TRUE(door.wait_text("Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.exit_code(), 0);
  }
}

}  // namespace
