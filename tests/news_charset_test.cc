// The caller's character set end to end: the same door, news and keys for a
// code page 437 caller on a BBS terminal and for a -CHARSET utf-8 caller on
// an xterm-family terminal show the same screens cell for cell; an AVATAR
// caller gets code page 437 whatever -CHARSET says; a sysop's UTF-8 text
// packed by gazette-tool reaches the caller as code page 437.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::set_up_door_dir;
using news_test::Story;
using news_test::working_files;

// Accents, currency, Greek and box characters in the headline and the text.
const std::vector<Story> stories = {
    {"Old news", "Day~Not this one~"},
    {"Caf\x82 on Elm wins \x9c"
     "500 prize",
     "Mon 1 Jan~Na\x8bve r\x82sum\x82 \xC9\xCD\xCD\xBB \xAE"
     "50\xF8\xAF "
     "\xE0\xE1\xE3 \xB0\xB1\xB2\xDB fin~"},
};

// Every cell (character and colour) of |utf8| as of |cp437|; a message
// naming the first rows that differ.
::testing::AssertionResult same_screens(VtScreen& cp437, VtScreen& utf8) {
  std::string differences;
  for (int row = 1; row <= 25; ++row) {
    bool same = cp437.row_text(row) == utf8.row_text(row);
    for (int column = 1; column <= 80 && same; ++column)
      same = cp437.attribute(row, column) == utf8.attribute(row, column);
    if (!same) {
      differences += "row " + std::to_string(row) + ":\n  cp437 " +
                     cp437.row_text(row) + "\n  utf-8 " + utf8.row_text(row) +
                     "\n";
    }
  }
  if (differences.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences;
}

int cells_above_ascii(VtScreen& screen) {
  int count = 0;
  for (int row = 1; row <= 25; ++row)
    for (unsigned char c : screen.row_text(row)) count += c >= 0x80;
  return count;
}

class NewsCharset : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_door_dir(cp437_dir_, stories);
    set_up_door_dir(utf8_dir_, stories);
    cp437_ = std::make_unique<Door>(cp437_dir_);
    utf8_ =
        std::make_unique<Door>(utf8_dir_, LineKind::socket,
                               std::vector<std::string>{"-CHARSET", "utf-8"});
    utf8_->screen().set_utf8(true);
  }
  // Sends |keys| to both doors and waits until both screens show |text|.
  void both(std::string_view keys, std::string_view text) {
    for (Door* door : {cp437_.get(), utf8_.get()}) {
      door->send(keys);
      ASSERT_TRUE(door->wait_text(text));
      door->settle();
    }
  }
  ScratchDir cp437_dir_, utf8_dir_;
  std::unique_ptr<Door> cp437_, utf8_;
};

TEST_F(NewsCharset, Utf8CallerSeesTheSameScreensAsACodePage437Caller) {
  both("", "Hit any key");
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "title";
  EXPECT_GT(cells_above_ascii(utf8_->screen()), 50) << "the title's boxes";
  both(" ", "Select from the headlines");
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "menu";
  both("s", "Movement Keys");
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "browser";
  EXPECT_NE(utf8_->screen().text().find("Caf\x82 on Elm wins \x9c"),
            std::string::npos);
  both("\r", "fin");
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "article";
  EXPECT_NE(utf8_->screen().text().find("\xC9\xCD\xCD\xBB"), std::string::npos);
  // What the UTF-8 caller received holds no code page 437 byte above ASCII
  // that is not part of a character (the terminal would show U+FFFD).
  EXPECT_EQ(utf8_->screen().text().find('?'), std::string::npos);
  both("x", "Movement Keys");
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "browser";
  for (Door* door : {cp437_.get(), utf8_.get()}) {
    door->send("q");
    ASSERT_TRUE(door->wait_text("Select from the headlines"));
    door->send("q");
    EXPECT_EQ(door->exit_code(), 0);
    door->settle();
  }
  // Leaving clears the screen: a form feed for the BBS terminal, and
  // ESC[2J ESC[H for the xterm-family one, which takes it as a line feed.
  EXPECT_EQ(utf8_->screen().text(), std::string(24, '\n'));
  EXPECT_TRUE(same_screens(cp437_->screen(), utf8_->screen())) << "the end";
}

// A DOOR32.SYS for an AVATAR caller (emulation 2) on the socket at
// descriptor 3.
const char door32_avatar[] =
    "2\r\n3\r\n38400\r\nGazette Test BBS\r\n12\r\nJane Doe\r\nJaneD\r\n"
    "50\r\n45\r\n2\r\n1\r\n";

TEST(NewsCharsetAvatar, AvatarCallerGetsCodePage437WhateverCharsetSays) {
  std::string received[2];
  for (int utf8 = 0; utf8 < 2; ++utf8) {
    ScratchDir dir;
    set_up_door_dir(dir, stories);
    std::remove(dir.file("DOOR.SYS").c_str());
    dir.write("DOOR32.SYS", door32_avatar);
    std::vector<std::string> extra;
    if (utf8) extra = {"-CHARSET", "utf-8"};
    Door door(dir, LineKind::socket, extra);
    ASSERT_TRUE(door.process().wait_for("Hit any key"));
    door.process().settle();
    received[utf8] = door.process().output();
    door.send(" ");
    ASSERT_TRUE(door.process().wait_for("Select from the headlines"));
    door.process().settle();
    door.send("q");
    EXPECT_EQ(door.exit_code(), 0);
  }
  EXPECT_EQ(received[1], received[0]);
  // The title's AVATAR file and frames: code page 437 bytes, no UTF-8.
  EXPECT_NE(received[1].find('\x16'), std::string::npos) << "AVATAR codes";
  EXPECT_NE(received[1].find('\xDB'), std::string::npos);
  EXPECT_EQ(received[1].find("\xE2\x96"), std::string::npos);
}

// The sysop writes an article in a Linux editor (UTF-8) and packs it; the
// caller's code page 437 screen gets the bytes of its signs: an e acute as
// 0x82, the rest as the stand-ins ("EUR", straight quotes, "-", "*", "..."),
// a character no transform knows (one for private use) as "?".
TEST(NewsCharsetPacked, Utf8TextFileReachesTheCallerAsCodePage437) {
  ScratchDir dir;
  set_up_door_dir(dir, {});
  dir.write("cafe.txt",
            "Caf\u00E9 \u201CNews\u201D \u2014 \u20AC5 Prize\u2026\n"
            "Na\u00EFve r\u00E9sum\u00E9 \u2014 \u20AC5\u2026\n"
            "\u2022 \u201Cquoted\u201D \uE000 fin\n");
  std::string packed =
      run_command(shell_quoted(build_path("tools/gazette-tool")) +
                  " pack --directory " + shell_quoted(dir.path()) + " " +
                  shell_quoted(dir.file("cafe.txt")) + " 2>&1");
  ASSERT_NE(packed.find("Packed 1 article"), std::string::npos) << packed;
  EXPECT_NE(packed.find("U+E000"), std::string::npos) << packed;
  Door door(dir);
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  EXPECT_NE(door.screen().text().find("Caf\x82 \"News\" - EUR5 Prize..."),
            std::string::npos)
      << door.screen().text();
  door.send("\r");
  ASSERT_TRUE(door.wait_text("fin"));
  door.settle();
  const std::string& line = door.process().output();
  for (const char* sent :
       {"Caf\x82 \"News\" - EUR5 Prize...", "Na\x8Bve r\x82sum\x82 - EUR5...",
        "* \"quoted\" ? fin"})
    EXPECT_NE(line.find(sent), std::string::npos) << sent << "\n"
                                                  << door.screen().text();
  door.send("x");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  door.settle();
  EXPECT_TRUE(working_files(dir).empty());
  door.quit();
}

// Headlines in six scripts code page 437 lacks, as a sysop's UTF-8 text
// files (pack) and as a feed's items (import), and the Latin letters the
// callers get for them.
struct ScriptHeadline {
  const char* utf8;
  const char* latin;
};
const ScriptHeadline script_headlines[] = {
    {"Москва: новости дня", "Moskva: novosti dna"},
    {"Ελλάδα: νέα ημέρας", "Ellada: nea emeras"},
    {"שלום עולם", "slwm 'wlm"},
    {"مرحبا بالعالم", "mrhba bal'alm"},
    {"北京欢迎你", "bei jing huan ying ni"},
    {"ひらがなとカタカナ", "hiraganatokatakana"},
};

// Both ways into the news give the same Latin headlines, in gazette-tool
// list and on the caller's headline list.
TEST(NewsCharsetScripts, OtherScriptsReachListAndCallerInLatinLetters) {
  const std::string tool = shell_quoted(build_path("tools/gazette-tool"));
  for (const char* way : {"pack", "import"}) {
    SCOPED_TRACE(way);
    ScratchDir dir;
    set_up_door_dir(dir, {});
    std::string files, feed =
                           "<rss version=\"2.0\"><channel><title>World"
                           "</title>";
    int n = 0;
    for (const ScriptHeadline& h : script_headlines) {
      const std::string name = std::to_string(++n) + ".txt";
      dir.write(name, std::string(h.utf8) + "\n" + h.utf8 + "\n");
      files += " " + shell_quoted(dir.file(name));
      feed += "<item><title>" + std::string(h.utf8) + "</title><guid>" + name +
              "</guid><description>" + h.utf8 + "</description></item>";
    }
    dir.write("feed.xml", feed + "</channel></rss>");
    const std::string into = " --directory " + shell_quoted(dir.path());
    std::string made = run_command(
        tool +
        (std::string(way) == "pack"
             ? " pack" + into + files
             : " import" + into + " " + shell_quoted(dir.file("feed.xml"))) +
        " 2>&1");
    EXPECT_EQ(made.find("?"), std::string::npos) << made;
    std::string listed = run_command(tool + " list --raw" + into);
    for (const ScriptHeadline& h : script_headlines)
      EXPECT_NE(listed.find(std::string("  ") + h.latin + "\n"),
                std::string::npos)
          << h.latin << "\n"
          << listed;
    EXPECT_EQ(listed.find('?'), std::string::npos) << listed;
    Door door(dir);
    door.to_menu();
    door.send("s");
    ASSERT_TRUE(door.wait_text("Movement Keys"));
    door.settle();
    for (const ScriptHeadline& h : script_headlines)
      EXPECT_NE(door.screen().text().find(h.latin), std::string::npos)
          << h.latin << "\n"
          << door.screen().text();
    door.quit();
  }
}

// -CHARSET us-ascii, as Synchronet's %> says for a terminal without 8-bit
// characters: a whole session (title, menu, instructions, the headlines, an
// article, random reading) sends no byte above 127, for a plain caller and
// for an ANSI one; accents, signs and boxes arrive as their stand-ins.
TEST(NewsCharsetAscii, NoByteAbove127InAWholeSession) {
  struct Step {
    const char* keys;
    const char* shows;
  };
  struct Case {
    const char* name;
    const char* graphics;  // DOOR.SYS: GR ANSI, NG plain
    std::vector<Step> walk;
  };
  const Case cases[] = {
      {"plain",
       "NG",
       {{"", "Hit any key"},
        {" ", "Your choice:"},
        {"i", "Any key goes on."},
        {" ", "Your choice:"},
        {"s", "Number to read"},
        {"1\r", "fin"},
        {" ", "Number to read"},
        {"q", "Your choice:"},
        {"r", "Q stops"},
        {"q", "Your choice:"}}},
      {"ANSI",
       "GR",
       {{"", "Hit any key"},
        {" ", "Select from the headlines"},
        {"i", "how to read the news"},
        {" ", "Select from the headlines"},
        {"s", "Movement Keys"},
        {"\r", "fin"},
        {"x", "Movement Keys"},
        {"q", "Select from the headlines"},
        {"r", "Random Help"},
        {"q", "Select from the headlines"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, stories);
    dir.write("DOOR.SYS", news_test::door_sys(c.graphics));
    Door door(dir, LineKind::socket, {"-CHARSET", "us-ascii"});
    for (const Step& step : c.walk) {
      SCOPED_TRACE(step.keys);
      door.send(step.keys);
      ASSERT_TRUE(door.wait_text(step.shows));
      door.settle();
    }
    door.send("q");
    EXPECT_EQ(door.exit_code(), 0);
    const std::string& session = door.process().output();
    const size_t high = session.find_first_of(
        std::string("\x80\x81\x82\x9c\xb0\xb3\xbb\xc4\xc9\xcd\xda\xdb\xf8"));
    std::size_t above = 0;
    for (unsigned char byte : session) above += byte > 127;
    EXPECT_EQ(above, 0u) << "first at " << high;
    // The article's accents, signs and boxes as their stand-ins.
    EXPECT_NE(session.find("Naive resume +--+ <50o> asp #### fin"),
              std::string::npos);
    EXPECT_NE(session.find("Cafe on Elm wins L500 prize"), std::string::npos);
  }
}

}  // namespace
