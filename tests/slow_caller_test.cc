// Callers on slow lines: whatever the line's send buffer holds, every screen
// the door draws arrives whole without another key, over a socket with a
// small send buffer read at 2400 or 9600 bit/s and over a pty whose reader
// stops for a second. Each screen is checked against the same session read
// at full speed; the times it took are printed beside the time its bytes
// need at that rate. A long article read page by page at 2400 bit/s, and a
// screen on its way that never counts as the caller's inactivity.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::body_of_lines;
using news_test::set_up_door_dir;
using news_test::Story;

// One step of the session: the keys typed, then what shows that the door
// has drawn its screen (in the run at full speed).
struct Step {
  const char* screen;
  const char* keys;
  std::function<bool(VtScreen&)> drawn;
};

bool shows(VtScreen& s, std::string_view text) {
  return s.text().find(text) != std::string::npos;
}

// Title, main screen, list, an article (its first page, then its end), back
// to the list, the error window of an article too wide for one, and out.
const std::vector<Story> stories = {
    {"Too wide", "Day~" + std::string(74, 'W') + "~"},
    {"Seventeen lines", "Day~" + body_of_lines(20) + "~"},
};
const std::vector<Step> steps = {
    {"title", "", [](VtScreen& s) { return shows(s, "Hit any key"); }},
    {"main screen", " ",
     [](VtScreen& s) { return shows(s, "Select from the headlines"); }},
    {"list", "s", [](VtScreen& s) { return shows(s, "Movement Keys"); }},
    {"article", "\r",
     [](VtScreen& s) {
       return s.row_text(22).find("Hit any key") != std::string::npos;
     }},
    {"article end", "x", [](VtScreen& s) { return shows(s, "Line20"); }},
    {"list again", "x", [](VtScreen& s) { return !shows(s, "Line20"); }},
    {"error window", "d\r",
     [](VtScreen& s) { return shows(s, "Cannot create Display window"); }},
};

struct Seen {
  std::string text;
  int row = 0, column = 0;
  std::size_t bytes = 0;  // sent for this screen
};

bool same(VtScreen& s, const Seen& seen) {
  return s.cursor_row() == seen.row && s.cursor_column() == seen.column &&
         s.text() == seen.text;
}

// The door on a socket line (descriptor 3) or a pty (standard input/output).
std::vector<std::string> door_args(LineKind kind) {
  return {build_path("news/gazette"), "-HANDLE",
          kind == LineKind::socket ? "3" : "0"};
}

// Every screen of |steps| as the door draws it to a caller who takes all at
// once.
std::vector<Seen> screens_at_full_speed(const ScratchDir& dir, LineKind kind,
                                        const std::vector<Step>& session) {
  DoorProcess door(door_args(kind), dir.path(), kind);
  std::vector<Seen> seen;
  for (const Step& step : session) {
    std::size_t before = door.output().size();
    door.send(step.keys);
    EXPECT_TRUE(door.read_until(
        [&] { return step.drawn(door.screen()); }, 10000))
        << step.screen << ":\n"
        << door.screen().text();
    door.settle(300);
    VtScreen& s = door.screen();
    seen.push_back({s.text(), s.cursor_row(), s.cursor_column(),
                    door.output().size() - before});
  }
  return seen;
}

// The full-speed screens of |session| (named |name|), recorded once for
// every test that needs them: ctest runs each test in a process of its own,
// so the first to come records them under the build directory (holding a
// lock while it does) and the rest read them back, for as long as the door
// binary is the one that drew them.
std::vector<Seen> baseline(const ScratchDir& dir, LineKind kind,
                           const std::vector<Step>& session,
                           const std::string& name) {
  struct stat door {};
  stat(build_path("news/gazette").c_str(), &door);
  const std::string key = name + " " + std::to_string(door.st_size) + " " +
                          std::to_string(door.st_mtim.tv_sec) + "." +
                          std::to_string(door.st_mtim.tv_nsec) + " " +
                          std::to_string(session.size()) + "\n";
  const std::string path =
      build_path("tests/slow_caller_" + name + ".baseline");
  int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock >= 0) flock(lock, LOCK_EX);
  std::vector<Seen> seen;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::string file;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
      file.append(buffer, n);
    std::fclose(f);
    if (file.starts_with(key)) {
      std::size_t at = key.size();
      while (at < file.size()) {
        Seen one;
        std::size_t length = 0;
        std::size_t end = file.find('\n', at);
        if (end == std::string::npos ||
            std::sscanf(file.substr(at, end - at).c_str(), "%d %d %zu %zu",
                        &one.row, &one.column, &one.bytes, &length) != 4)
          break;
        at = end + 1;
        one.text = file.substr(at, length);
        at += length;
        seen.push_back(one);
      }
      if (seen.size() != session.size()) seen.clear();
    }
  }
  if (seen.empty()) {
    seen = screens_at_full_speed(dir, kind, session);
    std::string file = key;
    for (const Seen& one : seen)
      file += std::to_string(one.row) + " " + std::to_string(one.column) + " " +
              std::to_string(one.bytes) + " " +
              std::to_string(one.text.size()) + "\n" + one.text;
    if (!::testing::Test::HasFailure())
      if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
      }
  }
  if (lock >= 0) close(lock);
  return seen;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

// From the title to the headline list at full speed; false when a screen
// on the way never came.
bool to_headlines(DoorProcess& door) {
  if (!door.wait_for("Hit any key")) return false;
  door.send(" ");
  if (!door.read_until(
          [&] { return shows(door.screen(), "Select from the headlines"); }))
    return false;
  door.send("s");
  return door.read_until([&] { return shows(door.screen(), "Movement Keys"); });
}

class SlowCaller
    : public ::testing::TestWithParam<std::tuple<int, std::size_t>> {};

// One screen at one rate: the steps before it read at full speed, then the
// caller's modem takes bit_rate / 10 bytes a second (8N1) while the door's
// end of the socket holds 4 KB.
TEST_P(SlowCaller, ScreenArrivesWithoutAnotherKey) {
  const auto [bit_rate, at] = GetParam();
  const int bytes_per_second = bit_rate / 10;
  ScratchDir dir;
  set_up_door_dir(dir, stories);
  std::vector<Seen> expected = baseline(dir, LineKind::socket, steps, "socket");
  ASSERT_EQ(expected.size(), steps.size());

  DoorProcess door(door_args(LineKind::socket), dir.path(), LineKind::socket,
                   {}, 4096);
  for (std::size_t i = 0; i < at; ++i) {
    door.send(steps[i].keys);
    ASSERT_TRUE(door.read_until(
        [&] { return same(door.screen(), expected[i]); }, 10000))
        << steps[i].screen << " at full speed:\n"
        << door.screen().text();
  }
  door.limit_rate(bytes_per_second);
  const Seen& want = expected[at];
  double need = double(want.bytes) / bytes_per_second;
  auto start = std::chrono::steady_clock::now();
  door.send(steps[at].keys);
  bool whole = door.read_until([&] { return same(door.screen(), want); },
                               int(need * 3000) + 15000);
  double took = seconds_since(start);
  std::printf(
      "[ figures  ] %5d bit/s  %-13s %5zu bytes  arrived in %6.2f s  "
      "(its bytes need %6.2f s)\n",
      bit_rate, steps[at].screen, want.bytes, took, need);
  ASSERT_TRUE(whole) << steps[at].screen << " never arrived whole at "
                     << bit_rate << " bit/s; the caller sees:\n"
                     << door.screen().text() << "\ninstead of:\n"
                     << want.text;
}

INSTANTIATE_TEST_SUITE_P(
    BitRates, SlowCaller,
    ::testing::Combine(::testing::Values(2400, 9600),
                       ::testing::Range<std::size_t>(0, steps.size())),
    [](const auto& info) {
      std::string name = std::to_string(std::get<0>(info.param)) + "_" +
                         steps[std::get<1>(info.param)].screen;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

// How many bytes a raw pty takes before its writer has to wait, written in
// pieces as the door sends a display file.
std::size_t pty_capacity() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 0;
  termios raw{};
  tcgetattr(slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(slave, TCSANOW, &raw);
  fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK);
  const std::string piece(255, 'x');
  std::size_t total = 0;
  for (ssize_t n; (n = write(slave, piece.data(), piece.size())) > 0;)
    total += std::size_t(n);
  close(slave);
  close(master);
  return total;
}

// A title screen of about |size| bytes drawn as one screen (cursor moves, no
// line ends, so no page pause): every cell in its own colour, pass after
// pass, then a last line of its own.
std::string big_title(std::size_t size) {
  const std::string tail = "\x1b[21;1H\x1b[0mThe end of the title";
  std::string file;
  for (int pass = 1; file.size() + tail.size() < size; ++pass) {
    for (int row = 1; row <= 20 && file.size() + tail.size() < size; ++row) {
      file += "\x1b[" + std::to_string(row) + ";1H";
      for (int column = 1; column <= 79; ++column) {
        file += "\x1b[1;3" + std::to_string((row + column) % 7 + 1) + "m";
        file += char('A' + (pass * row + column) % 26);
      }
    }
  }
  return file + tail;
}

// The pty's reader stops for a second from the start while the door draws a
// title that fills the pty and half the door's transmit buffer, then reads
// on: the rest of the screen follows by itself, and the next screen too.
TEST(SlowCallerPty, ReaderStopsForASecond) {
  std::size_t capacity = pty_capacity();
  ASSERT_GT(capacity, 0u);
  ScratchDir dir;
  set_up_door_dir(dir, stories);
  dir.write("gazette.ANS", big_title(capacity + 1536));
  const std::vector<Step> session(steps.begin(), steps.begin() + 2);
  std::vector<Seen> expected =
      screens_at_full_speed(dir, LineKind::pty, session);

  DoorProcess door(door_args(LineKind::pty), dir.path(), LineKind::pty);
  for (std::size_t i = 0; i < session.size(); ++i) {
    door.send(session[i].keys);
    timespec pause{1, 0};  // the caller's program reads nothing
    nanosleep(&pause, nullptr);
    ASSERT_TRUE(door.read_until(
        [&] { return same(door.screen(), expected[i]); }, 15000))
        << session[i].screen << " never arrived whole; the caller sees:\n"
        << door.screen().text();
  }
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

// A 16 KB article read at 2400 bit/s, a key pressed at each page once it has
// arrived: the caller reads it to its last word, and the bytes it took are
// printed beside its text.
TEST(SlowCallerArticle, SixteenKilobytesAt2400ToTheLastWord) {
  const char* words[] = {"council",   "bridge", "harbour", "the", "of",
                         "residents", "and",    "meeting", "a",   "evening"};
  std::string body;
  for (int i = 0; body.size() < 16 * 1024; ++i)
    body += std::string(words[i * 7 % 10]) + (i % 9 == 8 ? ". " : " ");
  body += "LAST-WORD";
  ScratchDir dir;
  set_up_door_dir(dir, {{"Long story", "Day~" + body + "~"}});
  DoorProcess door(door_args(LineKind::socket), dir.path(), LineKind::socket,
                   {}, 4096);
  ASSERT_TRUE(to_headlines(door)) << door.screen().text();
  door.settle(300);
  door.limit_rate(240);
  const std::size_t from = door.output().size();
  auto start = std::chrono::steady_clock::now();
  door.send("\r");
  int pages = 1;
  for (;; ++pages) {
    ASSERT_TRUE(door.read_until(
        [&] {
          return shows(door.screen(), "LAST-WORD") ||
                 door.screen().row_text(22).find("Hit any key") !=
                     std::string::npos;
        },
        60000))
        << "page " << pages << ":\n"
        << door.screen().text();
    if (shows(door.screen(), "LAST-WORD")) break;
    door.send("x");
    // The prompt goes first; what follows is the next page.
    ASSERT_TRUE(door.read_until([&] {
      return door.screen().row_text(22).find("Hit any key") ==
             std::string::npos;
    }));
  }
  door.settle(300);
  const std::size_t sent = door.output().size() - from;
  std::printf(
      "[ figures  ] 2400 bit/s: %zu bytes of text in %d pages: %zu bytes on "
      "the line (%.2f times the text), read in %.0f s\n",
      body.size(), pages, sent, double(sent) / double(body.size()),
      seconds_since(start));
  EXPECT_GT(pages, 20);
  EXPECT_LT(sent, 3 * body.size());
  EXPECT_EQ(door.output().find("WARNING"), std::string::npos);
  door.limit_rate(0);
  door.send("x");
  ASSERT_TRUE(
      door.read_until([&] { return !shows(door.screen(), "LAST-WORD"); }));
  door.send("q");
  ASSERT_TRUE(door.read_until(
      [&] { return shows(door.screen(), "Select from the headlines"); }));
  door.settle(300);
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

// Time in which the door's screen is still on its way to the caller is not
// time the caller kept it waiting: a caller whose program takes nothing for
// what the session's clock (100 times faster here) counts as 300 seconds,
// while the article window waits in the line, is not warned or cut off.
TEST(SlowCallerArticle, OutputOnItsWayIsNotInactivity) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  ScratchDir dir;
  set_up_door_dir(dir, {{"Short story", "Day~Hello world~"}});
  std::string drop = news_test::door_sys();
  drop.replace(drop.find("\r\n3600\r\n60\r\n"), 12, "\r\n86400\r\n1440\r\n");
  dir.write("DOOR.SYS", drop);  // a day left: the fast clock's minutes
  DoorProcess door(door_args(LineKind::socket), dir.path(), LineKind::socket,
                   {"GAZETTE_TEST_CLOCK_SCALE=100"}, 4096);
  ASSERT_TRUE(to_headlines(door)) << door.screen().text();
  door.settle(100);
  door.limit_rate(1);  // the caller's program stops reading
  door.send("\r");
  timespec pause{3, 0};
  nanosleep(&pause, nullptr);
  door.limit_rate(0);
  ASSERT_TRUE(door.read_until([&] {
    return shows(door.screen(), "Hello world");
  })) << door.screen().text()
      << "exit " << door.wait_exit(1000);
  door.settle(100);
  EXPECT_EQ(door.output().find("WARNING"), std::string::npos);
  door.send("x");
  door.send("q");
  ASSERT_TRUE(door.read_until(
      [&] { return shows(door.screen(), "Select from the headlines"); }));
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

}  // namespace
