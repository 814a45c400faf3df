// The key operations on a started kit: raw keys, menu answers and translated
// events, from the local keyboard and over a real socketpair line.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/session/session.h"

namespace {

// Test clocks starting near 0 (the session's timers count from there):
// one creeps a millisecond per reading, the other jumps 300 ms so that any
// sequence timer has run out by the next look and nothing sleeps.
int64_t fake_now = 0;
int64_t creeping_clock() { return fake_now += 1; }
int64_t jumping_clock() { return fake_now += 300; }

// A kit started for the test with time left, on |line| (null: local).
void start_kit(Line* line) {
  fake_now = 0;
  kit_clock = creeping_clock;
  door_control.time_left = 60;
  kit_start_for_test(line, Dialect::ansi);
  session_note_input();
}

class KeyOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_clock_ = kit_clock;
    start_kit(nullptr);
    kit_flush_input();
    drain_decoder();
  }
  void TearDown() override {
    kit_flush_input();
    drain_decoder();
    start_kit(nullptr);
    kit_clock = saved_clock_;
  }
  // Lets a sequence left over from another test run out.
  void drain_decoder() {
    kit_clock = jumping_clock;
    InputEvent event;
    while (door_get_input(&event, 0, 0)) {
    }
    door_get_input(&event, 0, 0);
    kit_clock = creeping_clock;
  }
  static void queue(const std::string& bytes, bool remote) {
    for (char c : bytes) kit_queue_byte(static_cast<unsigned char>(c), remote);
  }
  int64_t (*saved_clock_)() = nullptr;
};

// A key the caller's terminal sends as a sequence is one key to
// door_get_key: the letters inside it never arrive as keys of their own.
TEST_F(KeyOperations, GetKeyTakesASequenceAsOneKey) {
  const std::string esc = "\x1b";
  struct GetKeyCase {
    const char* name;
    std::string keys;
    bool remote;
    bool timed_out;        // the sequence timer runs out before the end
    std::string expected;  // door_get_key's results, one byte each
  };
  const GetKeyCase cases[] = {
      {"caller's Up, then x", esc + "[Ax", true, false, esc + "x"},
      {"caller's F2 (SS3)", esc + "OQq", true, false, esc + "q"},
      {"caller's PgDn of two parts", esc + "[H" + esc + "[2Jr", true, false,
       esc + "r"},
      {"caller's F5 (VT220)", esc + "[15~s", true, false, esc + "s"},
      {"caller's PgDn (doorway 0 pair)", std::string("\0Qi", 3), true, false,
       esc + "i"},
      {"local PgDn is its scan code", std::string("\0Qi", 3), false, false,
       "Qi"},
      {"DEL is itself", "\x7f", true, false, "\x7f"},
      {"control keys are plain", "\x05\x16\t", true, false, "\x05\x16\t"},
      {"lone ESC after the time-out", esc, true, true, esc},
      {"Home, kept waiting for PgDn", esc + "[H", true, true, esc},
      {"an unknown sequence is one key", esc + "x", true, true, esc},
  };
  for (const GetKeyCase& c : cases) {
    kit_flush_input();
    drain_decoder();
    kit_clock = c.timed_out ? jumping_clock : creeping_clock;
    queue(c.keys, c.remote);
    std::string got;
    for (std::size_t i = 0; i < c.expected.size(); ++i) got += door_get_key(1);
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(door_get_key(0), 0) << c.name << ": nothing is left over";
  }
  kit_clock = creeping_clock;

  const std::string page_down("\0Q", 2);
  queue(page_down, false);
  InputEvent event{};
  ASSERT_EQ(door_get_input(&event, 0xFFFFFFFFu, 0), 1);
  EXPECT_EQ(event.event_type, 1);
  EXPECT_EQ(event.from_remote, 0);
  EXPECT_EQ(event.key_code, 0x51);
}

// The stop and pause keys a display file looks at: the letters of a caller's
// sequence are none; a local extended key's scan code still is (local Delete
// stops the file as S does).
TEST_F(KeyOperations, StopAndPauseKeysOutsideSequences) {
  struct StopCase {
    std::string keys;
    bool remote;
    bool stop, pause;
  };
  const StopCase cases[] = {
      {"\x1bOS", true, false, false},  // F4
      {"\x1bOP", true, false, false},  // F1
      {std::string("\0S", 2), true, false, false},
      {"\x1bOSs", true, true, false},  // F4, then a real s
      {"p", true, false, true},
      {std::string("\0S", 2), false, true, false},  // local Delete
  };
  for (const StopCase& c : cases) {
    kit_flush_input();
    kit.stop_requested = kit.pause_requested = false;
    queue(c.keys, c.remote);
    EXPECT_EQ(kit.stop_requested, c.stop) << c.keys;
    EXPECT_EQ(kit.pause_requested, c.pause) << c.keys;
  }
  // A lone ESC, then P after the sequence time-out: a pause of its own.
  kit_flush_input();
  kit.stop_requested = kit.pause_requested = false;
  kit_clock = jumping_clock;
  queue("\x1b", true);
  queue("P", true);
  EXPECT_TRUE(kit.pause_requested);
  kit_clock = creeping_clock;
  kit.stop_requested = kit.pause_requested = false;
}

TEST_F(KeyOperations, GetAnswerMatchesEitherCaseAndIgnoresTheRest) {
  struct AnswerCase {
    std::string keys;
    bool remote;
    const char* allowed;
    char expected;
  };
  const AnswerCase cases[] = {
      {std::string("\0Q", 2), false, "rsiq", 'q'},  // local PgDn
      {std::string("\0I", 2), false, "rsiq", 'i'},  // local PgUp
      {"\x1bOQ\x1bORs", true, "rsiq", 's'},         // caller's F2, F3: no q, r
      {"R", true, "rsiq", 'r'},
      {"xyz!s", true, "rsiq", 's'},
      {"y", false, "YN", 'Y'},  // returned as written
  };
  for (const AnswerCase& c : cases) {
    kit_flush_input();
    queue(c.keys, c.remote);
    EXPECT_EQ(door_get_answer(c.allowed), c.expected) << c.keys;
  }
}

TEST_F(KeyOperations, GetInputResultsAndErrors) {
  InputEvent event{};
  EXPECT_EQ(door_get_input(&event, 0, 0), 0);  // nothing queued, no wait

  door_control.last_error = 0;
  EXPECT_EQ(door_get_input(nullptr, 0, 0), 0);
  EXPECT_EQ(door_control.last_error, 3);

  // A lone ESC waits for the sequence timer, then arrives plain.
  kit_clock = jumping_clock;
  queue("\x1b", true);
  ASSERT_EQ(door_get_input(&event, 0xFFFFFFFFu, 0), 1);
  EXPECT_EQ(event.event_type, 0);
  EXPECT_EQ(event.key_code, 0x1b);

  // Raw flag: the same bytes one by one.
  queue("\x1b[A", true);
  std::string got;
  while (door_get_input(&event, 0, 1)) got += char(event.key_code);
  EXPECT_EQ(got, "\x1b[A");
}

TEST_F(KeyOperations, CallersBytesArriveOverTheLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::unique_ptr<Line> line = line_open_fd(sv[0]);
  ASSERT_TRUE(line);
  start_kit(line.get());

  ASSERT_EQ(write(sv[1], "\x1b[Bq", 4), 4);
  InputEvent event{};
  ASSERT_EQ(door_get_input(&event, 5000, 0), 1);
  EXPECT_EQ(event.event_type, 1);
  EXPECT_EQ(event.from_remote, 1);
  EXPECT_EQ(event.key_code, 0x50);
  EXPECT_EQ(door_get_answer("q"), 'q');

  kit_send("hi\r\n");
  ASSERT_TRUE(line->drain(1000));
  char buffer[16] = {};
  EXPECT_EQ(read(sv[1], buffer, sizeof buffer), 4);
  EXPECT_STREQ(buffer, "hi\r\n");

  start_kit(nullptr);
  close(sv[1]);
}

TEST_F(KeyOperations, FlushEmptiesQueueAndLine) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  std::unique_ptr<Line> line = line_open_fd(sv[0]);
  start_kit(line.get());
  queue("abc", true);
  ASSERT_EQ(write(sv[1], "def", 3), 3);
  kit_flush_input();
  ASSERT_EQ(write(sv[1], "g", 1), 1);
  EXPECT_EQ(door_get_key(1), 'g');
  start_kit(nullptr);
  close(sv[1]);
}

TEST(KeyOperationsDeathTest, CarrierLossWhileWaitingEndsTheSession) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) _exit(99);
        std::unique_ptr<Line> line = line_open_fd(sv[0]);
        start_kit(line.get());
        close(sv[1]);
        door_get_key(1);
        _exit(98);  // not reached: the kit ends the session
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
