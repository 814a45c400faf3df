// Display files: which file a caller gets (names matched without regard to
// case), what is sent and shown, page pausing with its prompt, and the stop
// and pause keys over a real line.
#include "door/screen/display_file.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <string>
#include <thread>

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
  });
  EXPECT_TRUE(door_send_file("big"));
  reader.join();
  EXPECT_EQ(got.size(), big.size());
  EXPECT_EQ(door_get_key(0), 0);
}

}  // namespace
