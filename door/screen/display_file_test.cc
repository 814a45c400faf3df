// Display files: which file a caller gets (names matched without regard to
// case), what is sent and shown, page pausing with its prompt, and the stop
// and pause keys over a real line.
#include "door/screen/display_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "door/screen/display_text.h"
#include "door/screen/output_test_support.h"
#include "tests/testlib/testlib.h"

namespace {

using output_test::CallerLine;
using output_test::rows_text;
using output_test::visible;

// Runs the test inside a scratch directory (display files are looked up in
// the current one).
class InScratchDir : public ::testing::Test {
 protected:
  void TearDown() override { output_test::reset_kit(nullptr, Dialect::ansi); }
  ScratchDir dir_;
  WorkingDirectory cwd_{dir_.path()};
};

using DisplayFileChoice = InScratchDir;

TEST_F(DisplayFileChoice, ByTerminalAndWithoutRegardToCase) {
  struct Case {
    std::vector<const char*> files;
    const char* name;
    bool rip, avatar, ansi;
    const char* file;       // "" when none
    const char* companion;  // RIP files only
    const char* notice;
  };
  const Case cases[] = {
      {{"gazette.asc"}, "gazette", false, false, true, "gazette.asc", "", ""},
      {{"GAZETTE.ANS", "gazette.asc"},
       "gazette",
       false,
       false,
       true,
       "GAZETTE.ANS",
       "",
       ""},
      {{"GAZETTE.ANS", "gazette.asc"},
       "gazette",
       false,
       false,
       false,
       "gazette.asc",
       "",
       ""},
      {{"g.avt", "g.ans", "g.asc"}, "g", false, true, true, "g.avt", "", ""},
      {{"g.avt", "g.asc"}, "g", false, false, true, "g.asc", "", ""},
      {{"g.rip", "g.ans"}, "g", true, false, true, "g.rip", "g.ans", ""},
      {{"g.rip"}, "g", true, false, true, "g.rip", "", "G.RIP"},
      {{"g.rip", "g.asc"}, "g", false, false, true, "g.asc", "", ""},
      {{"Art.Ans"}, "art.ans", false, false, false, "Art.Ans", "", ""},
      {{"pic.rip", "pic.ans"},
       "pic.rip",
       true,
       false,
       true,
       "pic.rip",
       "",
       "PIC.RIP"},
      {{"gazette.ans"}, "gazette", false, false, false, "", "", ""},
      {{}, "gazette", true, true, true, "", "", ""},
  };
  for (const Case& c : cases) {
    for (const char* f : c.files) dir_.write(f, "x");
    DisplayChoice choice;
    const bool found =
        display_file_choose(c.name, c.rip, c.avatar, c.ansi, &choice);
    EXPECT_EQ(found, *c.file != 0) << c.name << " " << c.file;
    EXPECT_EQ(choice.path, c.file);
    EXPECT_EQ(choice.companion_path, c.companion) << c.name;
    EXPECT_EQ(choice.notice, c.notice) << c.name;
    for (const char* f : c.files) unlink(f);
  }
}

TEST_F(DisplayFileChoice, MissingOrNullNameShowsNothing) {
  output_test::reset_kit(nullptr, Dialect::ansi);
  EXPECT_FALSE(door_send_file("gazette"));
  EXPECT_EQ(door_control.last_error, 4);
  EXPECT_FALSE(door_send_file("gazette.ans"));
  EXPECT_EQ(door_control.last_error, 4);
  EXPECT_FALSE(door_send_file(nullptr));
  EXPECT_EQ(door_control.last_error, 3);

  // A local session is shown the .ASC file when it is the only one.
  dir_.write("GAZETTE.ASC", "plain text\r\n");
  EXPECT_TRUE(door_send_file("gazette"));
  EXPECT_EQ(rows_text(kit.screen, 1, 1), "plain text\n");
}

using DisplayFileSending = InScratchDir;

TEST_F(DisplayFileSending, BytesGoOutUnchangedAndTheFileSetsTheColour) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  const std::string art =
      "\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[3;10Hthere\x1b[0;31m";
  dir_.write("gazette.ans", art);
  ASSERT_TRUE(door_send_file("gazette"));
  EXPECT_EQ(caller.take(), art);
  EXPECT_EQ(rows_text(kit.screen, 1, 3), "Title\n\n         there\n");
  EXPECT_EQ(kit.screen.at(1, 1), (Cell{'T', 0x1E}));
  // The file left red on black: the next colour change starts from it.
  EXPECT_EQ(kit.current_attribute, 0x04);
  door_set_attribute(0x14);
  EXPECT_EQ(caller.take(), "\x1b[44m");
}

TEST_F(DisplayFileSending, RipGoesToTheCallerAndTheCompanionIsShownLocally) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_control.rip = 1;
  const std::string rip = "!|c0F!|L00001111\r\n!|#|#|#\r\n";
  dir_.write("title.rip", rip);
  dir_.write("title.ans", "Local view\r\n");
  ASSERT_TRUE(door_send_file("title"));
  EXPECT_EQ(caller.take(), rip);
  EXPECT_EQ(rows_text(kit.screen, 1, 2), "Local view\n\n");
  EXPECT_EQ(kit.current_attribute, -1);

  // Without a companion the local screen is left as it was.
  unlink("title.ans");
  const ScreenModel before = kit.screen;
  ASSERT_TRUE(door_send_file("title"));
  EXPECT_EQ(caller.take(), rip);
  EXPECT_EQ(kit.screen.cells, before.cells);
  door_control.rip = 0;
}

std::string numbered_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

// Lines the caller received before each prompt, and the lines received in
// all.
struct Paging {
  std::vector<int> prompts_after;
  int lines;
};
Paging paging_of(const std::string& sent) {
  Paging result{{}, 0};
  const std::string prompt = "Continue? [Y/n/=]";
  std::size_t pos = 0;
  for (;;) {
    const std::size_t next_prompt = sent.find(prompt, pos);
    const std::size_t next_line = sent.find("\r\n", pos);
    if (next_line == std::string::npos && next_prompt == std::string::npos)
      break;
    if (next_prompt != std::string::npos &&
        (next_line == std::string::npos || next_prompt < next_line)) {
      result.prompts_after.push_back(result.lines);
      pos = next_prompt + prompt.size();
    } else {
      ++result.lines;
      pos = next_line + 2;
    }
  }
  return result;
}

TEST_F(DisplayFileSending, PausePromptEveryScreenAndItsKeys) {
  dir_.write("long.asc", numbered_lines(45));
  struct Case {
    const char* keys;  // typed before the file starts
    bool pausing;
    std::vector<int> prompts_after;
    int lines;
  };
  const Case cases[] = {
      {"y\r", true, {20, 41}, 45},   // first after 20, then every 21
      {"x? Y", true, {20, 41}, 45},  // other keys are ignored
      {"=", true, {20}, 45},         // no more prompts for this file
      {"n", true, {20}, 20},         // stop
      {"qS", true, {20}, 20},       {"\x03", true, {20}, 20},  // Ctrl-C
      {"", false, {}, 45},  // page pausing off
  };
  for (const Case& c : cases) {
    CallerLine caller(Dialect::ansi);
    REQUIRE_LINE(caller);
    door_control.page_pausing = c.pausing;
    door_set_attribute(0x17);
    caller.take();
    for (const char* k = c.keys; *k; ++k) kit_queue_byte(*k, true);
    ASSERT_TRUE(door_send_file("long"));
    const std::string sent = caller.take();
    const Paging paging = paging_of(sent);
    EXPECT_EQ(paging.prompts_after, c.prompts_after) << visible(c.keys);
    EXPECT_EQ(paging.lines, c.lines) << visible(c.keys);
    if (!c.prompts_after.empty()) {
      // In bright white on black, then back to the local colour (grey, as
      // the file started), then erased.
      std::string erase;
      for (int i = 0; i < 17; ++i) erase += "\b \b";
      EXPECT_NE(sent.find("\x1b[1;40mContinue? [Y/n/=]\x1b[0;37;40m" + erase),
                std::string::npos)
          << visible(sent);
    }
    // The prompt leaves nothing on the local screen.
    EXPECT_EQ(rows_text(kit.screen, 1, 25).find("Continue"), std::string::npos);
  }
}

// The 21st line of a piece of art changes colour at every character, so it
// goes out in several pieces: the prompt goes out before all of them, where
// line 20 ended, and the line reaches the caller whole.
TEST_F(DisplayFileSending, PausePromptWaitsForTheEndOfALongLine) {
  struct Case {
    const char* name;
    Dialect dialect;
    const char* file;
    std::string clear;
    std::string (*colour)(int attribute);  // the file's colour change
    int characters;
  };
  const Case cases[] = {
      // Six bytes a character: the first piece ends inside ESC [ 3 x m.
      {"ANSI", Dialect::ansi, "art.ans", "\x1b[2J\x1b[H",
       [](int a) { return "\x1b[3" + std::to_string(a & 7) + "m"; }, 70},
      // Four bytes a character after one plain one: the first piece ends
      // inside the colour command.
      {"AVATAR", Dialect::avatar, "art.avt", "\x0c",
       [](int a) { return std::string("\x16\x01") + char(a); }, 70},
  };
  const int ansi_to_pc[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    door_control.page_pausing = 1;
    door_control.screen_length = 23;
    std::string line = c.dialect == Dialect::avatar ? "X" : "";
    std::string shown = line;
    std::vector<int> attributes(shown.size(), -1);
    for (int i = 0; i < c.characters; ++i) {
      const int colour = 1 + i % 7;
      line += c.colour(colour);
      line += char('A' + i % 26);
      shown += char('A' + i % 26);
      attributes.push_back(c.dialect == Dialect::ansi ? ansi_to_pc[colour]
                                                      : colour);
    }
    ASSERT_GT(line.size(), 255u);
    dir_.write(c.file, c.clear + numbered_lines(20) + line + "\r\n");
    kit_queue_byte('y', true);
    ASSERT_TRUE(door_send_file("art"));
    const std::string sent = caller.take();
    EXPECT_NE(sent.find(line + "\r\n"), std::string::npos)
        << "the line in one run: " << visible(sent);
    const std::size_t prompt = sent.find("Continue? [Y/n/=]");
    ASSERT_NE(prompt, std::string::npos);
    EXPECT_LT(sent.rfind("L20\r\n", prompt), prompt);
    EXPECT_EQ(sent.find(line.substr(0, 8)), sent.rfind(line.substr(0, 8)));
    EXPECT_GT(sent.find(line.substr(0, 8)), prompt);
    // The line on the local screen, each character in its colour; for ANSI
    // also on the caller's terminal.
    EXPECT_EQ(rows_text(kit.screen, 21, 21), shown + "\n");
    VtScreen terminal;
    if (c.dialect == Dialect::ansi) {
      terminal.feed(sent);
      EXPECT_EQ(terminal.row_text(21).substr(0, shown.size()), shown);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (attributes[i] < 0) continue;
      const int column = int(i) + 1;
      ASSERT_EQ(kit.screen.at(21, column).attribute & 0x0F, attributes[i])
          << "column " << column;
      if (c.dialect == Dialect::ansi) {
        ASSERT_EQ(terminal.attribute(21, column) & 0x0F, attributes[i])
            << "column " << column;
      }
    }
  }
}

TEST_F(DisplayFileSending, PausePromptColourStartsFromTheFilesColour) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_set_attribute(0x07);
  caller.take();
  // The caller's terminal is bright yellow when the prompt comes.
  dir_.write("long.ans", "\x1b[1;33m" + numbered_lines(25));
  kit_queue_byte('y', true);
  ASSERT_TRUE(door_send_file("long"));
  const std::string sent = caller.take();
  EXPECT_NE(sent.find("\x1b[37mContinue? [Y/n/=]\x1b[33m\b \b"),
            std::string::npos)
      << visible(sent);
  EXPECT_EQ(kit.current_attribute, 0x0E);
}

// Reads what the door sends until |quiet_ms| pass without a byte; calls
// |on_first| once when the first bytes arrive.
template <typename F>
std::string read_until_quiet(int fd, int quiet_ms, F on_first) {
  std::string got;
  char buffer[8192];
  bool first = true;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quiet_ms) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
    if (first) {
      first = false;
      on_first();
    }
  }
  return got;
}

TEST_F(DisplayFileSending, StopKeyEndsTheFileAndStaysQueued) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_control.page_pausing = 0;
  const std::string big = numbered_lines(100000);
  dir_.write("big.asc", big);
  std::string got;
  std::thread reader([&] {
    got = read_until_quiet(caller.peer(), 500, [&] { caller.type("s"); });
  });
  EXPECT_TRUE(door_send_file("big"));
  reader.join();
  EXPECT_LT(got.size(), big.size());
  EXPECT_EQ(door_get_key(0), 's');
}

TEST_F(DisplayFileSending, PauseKeyWaitsForOneMoreKeyWhichIsConsumed) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_control.page_pausing = 0;
  const std::string big = numbered_lines(100000);
  dir_.write("big.asc", big);
  std::string got;
  std::atomic<bool> read_all{false};
  std::thread reader([&] {
    got = read_until_quiet(caller.peer(), 1000, [&] { caller.type("p"); });
    // Silence: the door waits for a key. Then the rest, however slowly a
    // loaded machine sends it.
    caller.type("x");
    char buffer[8192];
    while (got.size() < big.size()) {
      pollfd p{caller.peer(), POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      const ssize_t n = read(caller.peer(), buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    read_all = true;
  });
  EXPECT_TRUE(door_send_file("big"));
  // What the line could not take yet is sent while the kit waits, as the
  // door's next operation would.
  while (!read_all) kit_service(10);
  reader.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_EQ(door_get_key(0), 0);
}

// ---- Files from today's editors ---------------------------------------------

// What an ANSI editor writes after the art: Ctrl-Z, a comment block ("COMNT"
// and 64 bytes a line) when there are comments, then the 128-byte SAUCE
// record describing an 80-column ANSi picture of |art_size| bytes.
std::string sauce_after(std::size_t art_size,
                        const std::vector<std::string>& comments) {
  auto padded = [](std::string text, std::size_t size, char fill) {
    text.resize(size, fill);
    return text;
  };
  auto little_endian = [](uint32_t value, int size) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i));
    return bytes;
  };
  std::string out = "\x1A";
  if (!comments.empty()) {
    out += "COMNT";
    for (const std::string& c : comments) out += padded(c, 64, ' ');
  }
  std::string record = "SAUCE00";
  record += padded("Gazette title", 35, ' ');
  record += padded("Sysop Artist", 20, ' ');
  record += padded("Gazette Group", 20, ' ');
  record += "20270103";
  record += little_endian(static_cast<uint32_t>(art_size), 4);
  record += '\x01';  // data type: character
  record += '\x01';  // file type: ANSi
  record += little_endian(80, 2);  // width
  record += little_endian(25, 2);  // height
  record += little_endian(0, 2) + little_endian(0, 2);
  record += static_cast<char>(comments.size());
  record += '\x01';  // iCE colours
  record += padded("IBM VGA", 22, '\0');
  EXPECT_EQ(record.size(), 128u);
  return out + record;
}

TEST_F(DisplayFileSending, CtrlZEndsTheFileForEveryDialect) {
  struct Case {
    Dialect dialect;
    const char* file;
    std::string art;
  };
  // Twenty lines: one more before the Ctrl-Z would bring the pause prompt.
  const std::string lines = numbered_lines(19);
  const Case cases[] = {
      {Dialect::ansi, "gazette.ans", "\x1b[1;33mTitle\x1b[0m\r\n" + lines},
      {Dialect::avatar, "gazette.avt", "\x16\x01\x1eTitle\x16\x01\x07\r\n" + lines},
      {Dialect::ascii, "gazette.asc", "Title\r\n" + lines},
  };
  // The comments hold line ends and the record's text would show.
  const std::vector<std::string> comments = {"Drawn for the Gazette\r\n",
                                             "with Moebius\r\n\r\n\r\n"};
  for (const Case& c : cases) {
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    dir_.write(c.file, c.art + sauce_after(c.art.size(), comments));
    ASSERT_TRUE(door_send_file("gazette"));
    const std::string sent = caller.take();
    EXPECT_EQ(sent, c.art) << c.file << ": " << visible(sent);
    const std::string local = rows_text(kit.screen, 1, 25);
    EXPECT_EQ(local.find("Title\nL1\n"), 0u) << local;
    for (const char* part : {"SAUCE", "COMNT", "Artist", "Moebius", "\x1A"})
      EXPECT_EQ(local.find(part), std::string::npos) << c.file << ": " << part;
    unlink(c.file);
  }

  // A RIP file ends at its Ctrl-Z too.
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  door_control.rip = 1;
  const std::string rip = "!|c0F!|L00001111\r\n";
  dir_.write("title.rip", rip + sauce_after(rip.size(), {}));
  ASSERT_TRUE(door_send_file("title"));
  EXPECT_EQ(caller.take(), rip);
  door_control.rip = 0;
}

TEST_F(DisplayFileSending, LoneLineFeedsGoOutAsCrLf) {
  struct Case {
    const char* name;
    std::string file;
    std::string sent;
  };
  const Case cases[] = {
      {"lf.asc", "one\ntwo\n\nthree", "one\r\ntwo\r\n\r\nthree"},
      {"crlf.asc", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"mixed.ans", "a\r\nb\nc\rd\n", "a\r\nb\r\nc\rd\r\n"},
      // A CR that ends one piece and the LF that starts the next are a pair.
      {"cut.asc", std::string(254, 'x') + "\r\ny\n",
       std::string(254, 'x') + "\r\ny\r\n"},
      {"cut2.asc", std::string(255, 'x') + "\ny\n",
       std::string(255, 'x') + "\r\ny\r\n"},
      {"title.rip", "!|c0F\n!|L00001111\n", "!|c0F\n!|L00001111\n"},
  };
  for (const Case& c : cases) {
    CallerLine caller(Dialect::ansi);
    REQUIRE_LINE(caller);
    dir_.write(c.name, c.file);
    ASSERT_TRUE(door_send_file(c.name));
    EXPECT_EQ(visible(caller.take()), visible(c.sent)) << c.name;
  }
}

TEST_F(DisplayFileSending, AvatarCommandBytesAreNotText) {
  CallerLine caller(Dialect::avatar);
  REQUIRE_LINE(caller);
  // A colour of 0x1A (bright green on blue), a cursor move to row 10 and to
  // column 26, a repeat of ten blanks, a pattern holding a line feed: none
  // is a Ctrl-Z or a line end. The lone LF after the text is one.
  const std::string commands =
      "\x16\x01\x1A" "A\x16\x08\x0A\x1A" "B\x19 \x0A"
      "\x16\x19\x02\x0A\x1A\x03" "C";
  dir_.write("art.avt", commands + "\nD\r\n" + sauce_after(40, {}));
  ASSERT_TRUE(door_send_file("art"));
  EXPECT_EQ(visible(caller.take()), visible(commands + "\r\nD\r\n"));

  // The door's own AVATAR screens hold such bytes; they go out as they are,
  // as do its ANSI and ASCII screens.
  for (const char* name : {"gazette.AVT", "gazmain.AVT", "gazette.ANS",
                           "gazmain.ANS", "gazette.ASC", "gazmain.ASC"}) {
    const std::string path = source_path(std::string("samples/door/") + name);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) GTEST_SKIP() << "no sample screens";
    std::string bytes;
    for (int c; (c = std::getc(in)) != EOF;) bytes += static_cast<char>(c);
    std::fclose(in);
    dir_.write(name, bytes);
    door_control.page_pausing = 0;
    ASSERT_TRUE(door_send_file(name));
    EXPECT_EQ(visible(caller.take()), visible(bytes)) << name;
    unlink(name);
  }
}

// Art as the caller's terminal shows it after the file alone.
struct CallerScreen {
  std::string sent;
  std::vector<std::string> cells;  // per row: character and attribute bytes
};
CallerScreen caller_screen_of(const char* name, bool utf8_terminal) {
  CallerLine caller(Dialect::ansi);
  if (!caller.ok()) return {};
  if (utf8_terminal) door_control.charset = charset_utf8;
  door_send_file(name);
  CallerScreen result{caller.take(), {}};
  door_control.charset = charset_cp437;
  VtScreen vt;
  vt.set_utf8(utf8_terminal);
  vt.feed(result.sent);
  for (int row = 1; row <= 25; ++row) {
    std::string cells;
    for (int column = 1; column <= 80; ++column) {
      cells += static_cast<char>(vt.character(row, column));
      cells += static_cast<char>(vt.attribute(row, column));
    }
    result.cells.push_back(cells);
  }
  return result;
}

TEST_F(DisplayFileSending, LineFeedFilesShowAsTheirCrLfTwins) {
  const std::string art_lines[] = {
      "\x1b[1;33;44m\xC9\xCD\xCD\xBB The Gazette \x1b[0m",
      "\x1b[36m  news of the day",
      "",
      "\x1b[5;31mflash\x1b[0m and plain",
  };
  for (const char* extension : {".ans", ".asc"}) {
    std::string lf, crlf;
    for (const std::string& line : art_lines) {
      lf += line + "\n";
      crlf += line + "\r\n";
    }
    const std::string lf_name = std::string("lf") + extension;
    const std::string crlf_name = std::string("crlf") + extension;
    dir_.write(lf_name, lf);
    dir_.write(crlf_name, crlf);
    const CallerScreen from_lf = caller_screen_of(lf_name.c_str(), false);
    const CallerScreen from_crlf = caller_screen_of(crlf_name.c_str(), false);
    if (from_crlf.cells.empty()) GTEST_SKIP() << "no line";
    EXPECT_EQ(from_crlf.sent, crlf);  // as it was
    EXPECT_EQ(from_lf.cells, from_crlf.cells) << extension;
    // Each line starts at column 1: "news" on row 2 stands in column 3.
    EXPECT_EQ(from_lf.cells[1].substr(4, 8), from_crlf.cells[1].substr(4, 8));
    EXPECT_EQ(from_lf.cells[1][4], 'n') << extension;
    EXPECT_EQ(from_lf.cells[3][0], 'f') << extension;
  }
}

// |cp437| as a UTF-8 editor saves it.
std::string utf8_of(std::string_view cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const char32_t u = cp437_to_unicode(c);
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

TEST_F(DisplayFileSending, Utf8FilesAreConvertedOnce) {
  const std::string cp437 =
      "\x1b[0;1;37;44m\xDA\xC4\xC4\xC4\xBF\x1b[0m\r\n"
      "\x1b[32mCaf\x82 \xB3 \xB0\xB1\xB2\xDB\r\n";
  dir_.write("cp.ans", cp437);
  dir_.write("u8.ans", utf8_of(cp437));
  ASSERT_EQ(utf8_of("\xC4\x82"), "\u2500\u00e9");

  // A code page 437 caller gets the same bytes from either file, and the
  // local screen shows the same.
  const CallerScreen cp_from_cp = caller_screen_of("cp.ans", false);
  const ScreenModel local_cp = kit.screen;
  const CallerScreen cp_from_u8 = caller_screen_of("u8.ans", false);
  if (cp_from_cp.cells.empty()) GTEST_SKIP() << "no line";
  EXPECT_EQ(visible(cp_from_u8.sent), visible(cp437));
  EXPECT_EQ(kit.screen.cells, local_cp.cells);

  // A UTF-8 caller gets the UTF-8 file's bytes as they are: its terminal
  // shows the box and the accent, as from the code page 437 file.
  const CallerScreen u8_from_u8 = caller_screen_of("u8.ans", true);
  const CallerScreen u8_from_cp = caller_screen_of("cp.ans", true);
  EXPECT_EQ(u8_from_u8.sent, utf8_of(cp437));
  EXPECT_EQ(u8_from_u8.cells, u8_from_cp.cells);
  EXPECT_EQ(u8_from_u8.cells, cp_from_cp.cells);
  EXPECT_EQ(static_cast<unsigned char>(u8_from_u8.cells[0][2]), 0xC4);  // ─
  EXPECT_EQ(static_cast<unsigned char>(u8_from_u8.cells[1][6]), 0x82);  // é

  // In an AVATAR file the text is converted and the commands kept.
  {
    CallerLine avatar(Dialect::avatar);
    REQUIRE_LINE(avatar);
    dir_.write("u8.avt", "\x16\x01\x9F\xE2\x94\x80\x19\xC4\x05" "Caf\xC3\xA9");
    ASSERT_TRUE(door_send_file("u8"));
    EXPECT_EQ(visible(avatar.take()), visible("\x16\x01\x9F\xC4\x19\xC4\x05" "Caf\x82"));
  }

  // Characters code page 437 lacks: the importer's stand-ins, else "?".
  dir_.write("signs.asc", "\u2026 \u20ac5 \u201cquoted\u201d \u263a \u00e9\n");
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  ASSERT_TRUE(door_send_file("signs.asc"));
  EXPECT_EQ(visible(caller.take()), visible("... EUR5 \"quoted\" ? \x82\r\n"));
}

TEST(DisplayText, EncodingOfTheShownPart) {
  struct Case {
    std::string file;
    DisplayEncoding encoding;
    DisplayKind kind = DisplayKind::text;
  };
  const Case cases[] = {
      {"plain ASCII\r\n", DisplayEncoding::cp437},
      {"\xDA\xC4\xBF box", DisplayEncoding::cp437},
      {"\xE2\x94\x80 box", DisplayEncoding::utf8},
      {"Caf\xC3\xA9", DisplayEncoding::utf8},
      {"Caf\xC3\xA9 and \x82", DisplayEncoding::cp437},  // not UTF-8 throughout
      {"\xE2\x94", DisplayEncoding::cp437},               // cut short
      {"\xC0\x80", DisplayEncoding::cp437},               // overlong
      // The SAUCE record after the Ctrl-Z does not count.
      {"\xE2\x94\x80\x1ASAUCE00\xB0\xFF", DisplayEncoding::utf8},
      {"plain\x1A\xC3\xA9", DisplayEncoding::cp437},
      // AVATAR commands are not text: a flashing colour's byte breaks no
      // character, and a Ctrl-Z in one ends nothing.
      {"\x16\x01\x9F" "Caf\xC3\xA9", DisplayEncoding::utf8, DisplayKind::avatar},
      {"\x16\x01\x9F" "Caf\xC3\xA9", DisplayEncoding::cp437},
      {"\x16\x01\x1A\xC3\xA9", DisplayEncoding::utf8, DisplayKind::avatar},
      {"\xE2\x94\x80", DisplayEncoding::cp437, DisplayKind::rip},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(display_text_encoding(c.file, c.kind), c.encoding)
        << visible(c.file);
    const char* name = c.kind == DisplayKind::avatar ? "f.AVT"
                       : c.kind == DisplayKind::rip  ? "f.rip"
                                                     : "f.ans";
    dir.write(name, c.file);
    DisplayEncoding found = DisplayEncoding::cp437;
    std::string err;
    ASSERT_TRUE(display_file_encoding(dir.file(name), &found, &err)) << err;
    EXPECT_EQ(found, c.encoding) << visible(c.file);
  }
  std::string err;
  DisplayEncoding found;
  EXPECT_FALSE(display_file_encoding(dir.file("missing.ans"), &found, &err));
  EXPECT_NE(err.find("missing.ans"), std::string::npos) << err;
  EXPECT_STREQ(display_encoding_name(DisplayEncoding::utf8), "UTF-8");
  EXPECT_STREQ(display_encoding_name(DisplayEncoding::cp437), "code page 437");
}

}  // namespace
