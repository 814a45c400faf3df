// The news door on a caller's raw telnet socket (-TELNET): telnet commands
// mixed into the caller's keys at every screen, split at every byte, never
// act as keys; a telnet client's Enter (CR NUL, CR LF) is one key; 0xFF in
// an article goes out doubled. Without -TELNET the same bytes are keys and
// 0xFF goes out once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using namespace std::string_literals;
using news_test::Door;
using news_test::set_up_door_dir;
using news_test::Story;

// Telnet commands whose bytes would each act as a key at some screen were
// one of them let through: q, s, Q, CR, x, NUL.
const std::string commands =
    "\xff\xfd"s + "q" +                       // IAC DO q
    "\xff\xfb\r" +                            // IAC WILL CR
    "\xff\xfa\x18\x00qsx\r\xff\xff\xff\xf0"s  // IAC SB 24 0 qsx CR IAC IAC IAC
                                              // SE
    + "\xff\xf1" + "\xff\xf6" + "\xff\xf4" +  // NOP, AYT, IP
    "\xff\xf3" + "\xff\xf9" +                 // BRK, GA
    "\xff\xfe" + "Q" + "\xff\xfc" + "s" +     // IAC DONT Q, IAC WONT s
    "\xff\xfb\x00"s;                          // IAC WILL NUL (binary)

const std::vector<Story> stories = {
    {"Too wide", "Day~" + std::string(74, 'W') + "~"},
    {"No-break space", "Day~Space:\xff:end~"},
};

// Sends |commands| split in two at every byte, each half read by the door
// on its own (as far as a short pause makes it), and checks that the screen
// stays as it was.
void commands_change_nothing(Door& door, const char* screen) {
  SCOPED_TRACE(screen);
  door.settle();
  const std::string before = door.screen().text();
  for (std::size_t cut = 1; cut < commands.size(); ++cut) {
    door.send(commands.substr(0, cut));
    door.process().read_for(5);
    door.send(commands.substr(cut));
  }
  door.settle();
  EXPECT_EQ(door.screen().text(), before);
}

TEST(Telnet, CommandsAtEveryScreenAreNeverKeys) {
  ScratchDir dir;
  set_up_door_dir(dir, stories);
  Door door(dir, LineKind::socket, {"-TELNET"});
  ASSERT_TRUE(door.wait_row(23, "Hit any key"));
  commands_change_nothing(door, "title");
  door.send(" ");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  commands_change_nothing(door, "main screen");
  door.send("s");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  commands_change_nothing(door, "list");

  // CR NUL, a telnet client's Enter outside binary mode: the article opens
  // and stays.
  door.send("\r\0"s);
  ASSERT_TRUE(door.wait_text("Space:"));
  commands_change_nothing(door, "article");
  // 0xFF of the article went out as IAC IAC, and none alone.
  const std::string& sent = door.process().output();
  EXPECT_NE(sent.find("Space:\xff\xff:end"), std::string::npos);
  for (std::size_t at = sent.find('\xff'); at != std::string::npos;
       at = sent.find('\xff', at + 2))
    ASSERT_EQ(sent[at + 1], '\xff') << "a lone 0xFF at " << at;
  door.send("x");
  ASSERT_TRUE(door.wait([&] { return !door.row_has(5, "Space:"); }));

  // CR LF on the next headline: its error window opens and stays.
  door.send("d");
  door.settle();
  door.send("\r\n");
  ASSERT_TRUE(door.wait_text("Cannot create Display window"));
  commands_change_nothing(door, "error window");
  door.send("x");
  ASSERT_TRUE(door.wait_text(std::string(74, 'W')));
  door.send("x");
  door.settle();
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  // IAC IAC is a 0xFF key: not one of the menu's letters.
  door.send("\xff\xff");
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

// Without -TELNET the bytes are the caller's keys and the door's bytes as
// they are: 0xFF once, and "IAC DO q" at the menu is an ignored 0xFF, an
// ignored 0xFD and a q that quits.
TEST(Telnet, WithoutTelnetTheBytesAreAsTheyCome) {
  ScratchDir dir;
  set_up_door_dir(dir, stories);
  Door door(dir, LineKind::socket);
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  door.settle();
  door.send("\r\n");  // still one Enter on every line
  ASSERT_TRUE(door.wait_text("Space:"));
  door.settle();
  EXPECT_TRUE(door.row_has(5, "Space:"));
  const std::string& sent = door.process().output();
  EXPECT_NE(sent.find("Space:\xff:end"), std::string::npos);
  EXPECT_EQ(sent.find("\xff\xff"), std::string::npos);
  door.send("x");
  door.settle();
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  door.send("\xff\xfdq");
  EXPECT_EQ(door.exit_code(), 0);
}

}  // namespace
