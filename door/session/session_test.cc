// The session's timers on a test clock, the start-up's decisions, the
// sysop's in-session keys, and the end-of-program handler's exit path.
#include "door/session/session.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "door/drop_files/drop_formats.h"
#include "door/kit/kit.h"
#include "door/session/session_start.h"
#include "door/session/session_timers.h"
#include "door/session/work_directory.h"
#include "tests/testlib/testlib.h"

namespace {

// ---------------------------------------------------------------------------
// Timers: scripts of steps on a clock in milliseconds.

// sending_tick: a tick after time the door spent sending (or working), not
// waiting for a key with nothing left to send.
enum class Op { tick, sending_tick, input, pause, resume, set_time };

// Which actions a tick must report ("m" minute, "w" time warning, "i"
// inactivity warning, "T" time up, "I" inactive), and the time left after.
struct Step {
  // Decides which of the fields below count. Both tick operations compare actions and time_left,
  // set_time reads time_left alone, and input, pause and resume use nothing but at_ms.
  Op op;
  // Absolute time from the start of the script, not a delay after the previous step: the runner
  // starts the timers at 0 and passes this value as the current time. A smaller value than the
  // step before therefore makes the clock go back.
  int64_t at_ms;
  // Left empty on a tick, this still checks something: the tick must report no action at all.
  const char* actions = "";
  int time_left = -1;  // -1: not checked (set_time: the new value)
};

// Turns the five flags into one string so that a failed comparison shows at a glance what was
// reported. The letters come out in this fixed order, so expected strings must follow it: a minute
// and a warning in one tick read "mw", not "wm".
std::string actions_text(const TimerActions& a) {
  std::string s;
  if (a.minute_passed) s += 'm';
  if (a.time_warning) s += 'w';
  if (a.inactivity_warning) s += 'i';
  if (a.time_up) s += 'T';
  if (a.inactive) s += 'I';
  return s;
}

struct Script {
  const char* name;
  int start_minutes;
  std::vector<Step> steps;
};

// Script times are written in these units so that a limit can be read directly: 59 * s + 999 is
// 59,999 ms, the last millisecond before a full minute.
constexpr int64_t s = 1000;        // one second
constexpr int64_t minute = 60 * s;

// Steps sit just before and exactly on a limit, so a change from >= to > would show. In the late
// tick script, 250 s hold four full minutes but set the minute flag once, taking 60 to 56. The
// warning is recorded at 250 s idle, and the end needs ten more seconds after it, so 259 s reports
// nothing and 260 s ends the session although the 200 s limit passed long before.
TEST(SessionTimers, Scripts) {
  // Idle time grows on waiting ticks alone. With sending from 150 to 400 s, idle stays at 150 s
  // and reaches 190 s at 440 s. With a key at 150 s and a sending tick at 160 s, counting resumes
  // from 160 s, the later of the two, so the warning comes at 350 s. When the clock falls from 50
  // to 20 s, nothing is added but the new time becomes the base, so ten more seconds complete the
  // minute at 30 s.
  const Script scripts[] = {
      {"minute countdown",
       10,
       {{Op::tick, 59 * s + 999, "", 10},
        {Op::input, 59 * s + 999},
        {Op::tick, 1 * minute, "m", 9},
        {Op::input, 1 * minute},
        {Op::tick, 2 * minute - 1, "", 9},
        {Op::tick, 2 * minute, "m", 8}}},
      {"warnings at 3, 2 and 1 minutes, then time up",
       4,
       {{Op::tick, 0, "", 4},
        {Op::input, 30 * s},
        {Op::tick, 1 * minute, "mw", 3},
        {Op::tick, 1 * minute + 30 * s, "", 3},  // once per minute only
        {Op::input, 2 * minute},
        {Op::tick, 2 * minute, "mw", 2},
        {Op::input, 3 * minute},
        {Op::tick, 3 * minute, "mw", 1},
        {Op::input, 4 * minute},
        {Op::tick, 4 * minute, "mT", 0}}},
      {"a session starting inside the last minutes is warned at once",
       2,
       {{Op::tick, 0, "w", 2}, {Op::tick, 10 * s, "", 2}}},
      {"the sysop's time changes warn again within the last minutes",
       5,
       {{Op::set_time, 0, "", 3},
        {Op::tick, 1 * s, "w", 3},
        {Op::set_time, 2 * s, "", 4},
        {Op::tick, 3 * s, "", 4},
        {Op::set_time, 4 * s, "", 3},
        {Op::tick, 5 * s, "w", 3}}},
      {"no time at all ends at the first tick", 0, {{Op::tick, 0, "T", 0}}},
      {"inactivity: warning at 190 s, end at 200 s",
       60,
       {{Op::tick, 189 * s + 999, "m"},
        {Op::tick, 190 * s, "i"},
        {Op::tick, 195 * s, ""},
        {Op::tick, 199 * s + 999, ""},
        {Op::tick, 200 * s, "I"}}},
      {"a key restarts the inactivity limit and its warning",
       60,
       {{Op::tick, 190 * s, "mi"},
        {Op::input, 195 * s},
        {Op::tick, 200 * s, ""},
        {Op::tick, 384 * s, "m"},
        {Op::tick, 385 * s, "i"},
        {Op::tick, 395 * s, "I"}}},
      {"a late tick warns first and ends ten seconds later",
       60,
       {{Op::tick, 250 * s, "mi", 56},
        {Op::tick, 259 * s, ""},
        {Op::tick, 260 * s, "I"}}},
      {"chat pauses the minutes and the inactivity limit",
       10,
       {{Op::tick, 30 * s, ""},
        {Op::pause, 30 * s},
        {Op::tick, 500 * s, "", 10},
        {Op::resume, 500 * s},
        {Op::tick, 529 * s, "", 10},
        {Op::tick, 530 * s, "m", 9},  // 30 s before the chat + 30 after
        {Op::tick, 689 * s, "m", 7},  // idle counts from the chat's end
        {Op::tick, 690 * s, "i", 7}}},
      {"time left at zero waits for the chat to end",
       1,
       {{Op::tick, 0, "w", 1},
        {Op::pause, 10 * s},
        {Op::set_time, 20 * s, "", 0},
        {Op::tick, 30 * s, "", 0},
        {Op::resume, 40 * s},
        {Op::tick, 41 * s, "T", 0}}},
      {"time spent sending to a slow caller is not idle",
       60,
       {{Op::tick, 150 * s, "m"},
        {Op::sending_tick, 400 * s, "m", 54},  // the minutes still count
        {Op::tick, 439 * s, "m"},
        {Op::tick, 440 * s, "i"},
        {Op::sending_tick, 460 * s, ""},  // the warning going out
        {Op::tick, 469 * s, ""},
        {Op::tick, 470 * s, "I"}}},
      {"a key while sending starts the idle time from the key",
       60,
       {{Op::tick, 100 * s, "m"},
        {Op::input, 150 * s},
        {Op::sending_tick, 160 * s, "m"},
        {Op::tick, 349 * s, "m"},
        {Op::tick, 350 * s, "i"}}},
      {"a clock that goes back counts no time",
       10,
       {{Op::tick, 50 * s, ""},
        {Op::tick, 20 * s, "", 10},
        {Op::tick, 29 * s, "", 10},
        {Op::tick, 30 * s, "m", 9}}},
  };

  // Each script gets its own timers and its own time left, so scripts can be added, removed or
  // reordered freely. Steps inside one script depend on each other, because the minute remainder,
  // idle time and warning state carry over from step to step.
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    SessionTimers timers;
    // Sets both the last tick and the last input to 0, so a script without any input step counts
    // as idle from its very beginning.
    session_timers_start(timers, 0);
    // The minutes live outside SessionTimers. The tick takes this variable by reference and lowers
    // it, which lets the set_time steps change it between ticks without telling the timers.
    int16_t time_left = int16_t(script.start_minutes);
    for (const Step& step : script.steps) {
      SCOPED_TRACE("at " + std::to_string(step.at_ms) + " ms");
      switch (step.op) {
        case Op::tick:
        case Op::sending_tick: {
          // The last argument tells the timers whether the door was waiting for a key. It is false
          // for sending_tick, so minutes still run down but the interval adds nothing to the idle
          // time.
          TimerActions a = session_timers_tick(timers, step.at_ms, time_left,
                                               step.op == Op::tick);
          EXPECT_EQ(actions_text(a), step.actions);
          if (step.time_left >= 0) {
            EXPECT_EQ(time_left, step.time_left);
          }
          break;
        }
        case Op::input: session_timers_input(timers, step.at_ms); break;
        // Pausing banks the time since the last tick toward the current minute, and paused ticks
        // then move the time base without counting. Resuming acts like a key press: idle time and
        // its warning start again from that moment.
        case Op::pause: session_timers_pause(timers, step.at_ms, true); break;
        case Op::resume:
          session_timers_pause(timers, step.at_ms, false);
          break;
        // Changes the number alone; the timers notice at their next tick. Going 3, 4, 3 warns
        // twice because the tick that sees 4 clears the remembered warning. Without a tick in
        // between, the second 3 would look like the one already warned about.
        case Op::set_time: time_left = int16_t(step.time_left); break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Start-up decisions: command line, then (maybe) the drop file, then settle.

DoorControl fresh_control() {
  // The empty braces zero every field not set below, so a case starts with no handle, no forced
  // local mode, port 0 and no maximum time. Cases rely on this, for example when they give -P 0 by
  // setting the option bit alone.
  DoorControl c{};
  std::strcpy(c.program_name, "Gazette");
  c.command_line_used = 1;  // what the command-line parser leaves
  c.ansi = 1;
  c.time_left = 60;
  return c;
}

// One start-up run as data. The callbacks run in the order command_line, drop_file, check, with
// session_start_prepare between the first two and session_start_settle before the last, so each
// one sees what the stages before it left.
struct StartCase {
  const char* name;
  std::function<void(DoorControl&)> command_line;
  const char* task;  // $TASK, or null
  // The drop file's values, or null when no file could be read.
  std::function<void(DoorControl&)> drop_file;
  // Compared as text with what session_start_settle returns; null means that settling must succeed
  // and return null.
  const char* failure;  // expected message, or null
  // May be null when the failure message is all there is to test. It also runs after an expected
  // failure, to look at what settling left in the control structure.
  std::function<void(const DoorControl&, const SessionStart&)> check;
};

// The values of a remote caller: 2400 bit/s, 45 minutes and port 0. Ports count from zero here, so
// 0 is COM1 and 1 is COM2. Several cases call this first and then change single fields to get a
// local caller or another port.
void door_sys_remote(DoorControl& c) {
  c.info_type = info_door_sys_long;
  c.baud_rate = 2400;
  c.port = 0;
  c.time_left = 45;
  std::strcpy(c.user_name, "John Smith");
}

// The cases pin down who wins when $TASK, the command line and the drop file disagree. Each sets a
// value different from the one expected, or from the other source's value, so that a result taken
// from the wrong source fails.
TEST(SessionStart, Decisions) {
  const StartCase cases[] = {
      {"TASK replaces the node given with -N", [](DoorControl& c) { c.node = 12; },
       "3", door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.node, 3); }},
      {"TASK=0 is node 0", [](DoorControl&) {}, "0", door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.node, 0); }},
      {"node 0 becomes 1 without TASK", [](DoorControl&) {}, nullptr,
       door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.node, 1); }},
      {"node 12 stays without TASK", [](DoorControl& c) { c.node = 12; },
       nullptr, door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.node, 12); }},
      {"defaults before the drop file",
       [](DoorControl& c) {
         // These four are set to the opposite of what is expected afterwards, and door_sys_remote
         // does not touch them. The expected 0, 0, 23 and 1 must therefore come from the start-up
         // itself.
         c.avatar = 1;
         c.rip = 1;
         c.screen_length = 50;
         c.page_pausing = 0;
       },
       nullptr, door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) {
         EXPECT_EQ(c.avatar, 0);
         EXPECT_EQ(c.rip, 0);
         EXPECT_EQ(c.screen_length, 23);
         EXPECT_EQ(c.page_pausing, 1);
       }},
      {"-L with -LOCATION and -BBSNAME: the BBS name is the location",
       [](DoorControl& c) {
         c.force_local = 1;
         std::strcpy(c.user_location, "Paris");
         std::strcpy(c.bbs_name, "Mybbs");
         c.baud_rate = 2400;
         // command_line_given is a set of bits: 1 says a rate was given with -B, 2 says a port was
         // given with -P, and 3 says both. Here -B is present, yet forced local mode still brings
         // the rate down to 0.
         c.command_line_given = 1;
         c.silent = 1;
       },
       nullptr, nullptr, nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         EXPECT_EQ(c.info_type, info_none);
         EXPECT_EQ(c.baud_rate, 0u);
         EXPECT_EQ(st.file_rate, 0u);
         EXPECT_STREQ(c.user_location, "Mybbs");
         EXPECT_STREQ(c.sysop_name, "Sysop");
         EXPECT_STREQ(c.user_name, "Sysop");
         EXPECT_EQ(c.silent, 0);
         EXPECT_EQ(c.time_left, 60);
       }},
      {"-L alone: Unknown Location; -USERNAME kept",
       [](DoorControl& c) {
         c.force_local = 1;
         std::strcpy(c.user_name, "Joe Caller");
       },
       nullptr, nullptr, nullptr,
       [](const DoorControl& c, const SessionStart&) {
         EXPECT_STREQ(c.user_location, "Unknown Location");
         EXPECT_STREQ(c.user_name, "Joe Caller");
       }},
      {"-L: a long BBS name is cut to the location's 25 characters",
       [](DoorControl& c) {
         c.force_local = 1;
         std::strcpy(c.bbs_name, "The Very Long Name Of This Board");
         std::strcpy(c.sysop_name, "A Sysop Name Longer Than Thirty-Five Ch");
       },
       nullptr, nullptr, nullptr,
       [](const DoorControl& c, const SessionStart&) {
         // The 32-character BBS name stops after 25 characters, in the middle of "This".
         EXPECT_STREQ(c.user_location, "The Very Long Name Of Thi");
         // No user name was given, so the sysop's name of 39 characters is used for the user too
         // and is cut to the 35 that fit there.
         EXPECT_EQ(std::strlen(c.user_name), 35u);
       }},
      {"-L without a parsed command line: ANSI and 60 minutes",
       [](DoorControl& c) {
         // With this at 0 the ANSI and time values are taken as not set by a command line, so 0
         // and 5 give way to the defaults 1 and 60.
         c.command_line_used = 0;
         c.ansi = 0;
         c.time_left = 5;
         c.force_local = 1;
       },
       nullptr, nullptr, nullptr,
       [](const DoorControl& c, const SessionStart&) {
         EXPECT_EQ(c.ansi, 1);
         EXPECT_EQ(c.time_left, 60);
       }},
      {"no drop file and no -B/-P fails", [](DoorControl&) {}, nullptr,
       nullptr, session_message_no_drop_file,
       [](const DoorControl& c, const SessionStart&) {
         EXPECT_EQ(c.info_type, info_none);
       }},
      {"no drop file and -B alone fails",
       [](DoorControl& c) {
         // A rate without a port does not describe a line, so settling without a file must still
         // fail. The next case adds the port bit and succeeds.
         c.baud_rate = 2400;
         c.command_line_given = 1;
       },
       nullptr, nullptr, session_message_no_drop_file, nullptr},
      {"no drop file, -B 2400 -P 1: remote on COM2 from the command line",
       [](DoorControl& c) {
         c.baud_rate = 2400;
         c.port = 1;
         c.command_line_given = 3;
       },
       nullptr,
       nullptr, nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         EXPECT_EQ(c.info_type, info_none);
         EXPECT_EQ(c.baud_rate, 2400u);
         EXPECT_EQ(c.port, 1);
         EXPECT_EQ(c.ansi, 1);
         EXPECT_EQ(c.time_left, 60);
         EXPECT_EQ(st.file_rate, 2400u);
         EXPECT_EQ(session_line_choice(c), LineChoice::serial);
       }},
      {"-MAXTIME 20 with 45 minutes in the file",
       [](DoorControl& c) { c.max_time = 20; }, nullptr, door_sys_remote,
       nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         EXPECT_EQ(c.time_left, 20);
         // The 25 minutes cut from 45 to reach 20 are kept apart, so they can be added again when
         // the drop file is written at the end of the session.
         EXPECT_EQ(st.excess_time, 25);
         EXPECT_EQ(st.time_left_read, 45);
       }},
      {"-MAXTIME above 1440 is not used",
       [](DoorControl& c) { c.max_time = 1441; }, nullptr, door_sys_remote,
       nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         // The largest maximum accepted is 1440, the minutes in a day. 1441 is ignored as a whole
         // rather than lowered to 1440, so the file's 45 minutes stay and no excess is recorded.
         EXPECT_EQ(c.time_left, 45);
         EXPECT_EQ(st.excess_time, 0);
       }},
      {"-B 9600 with a DOOR.SYS giving 2400: the line runs at 9600",
       [](DoorControl& c) {
         c.baud_rate = 9600;
         c.command_line_given = 1;
       },
       nullptr, door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         EXPECT_EQ(c.baud_rate, 9600u);
         // The session's rate and the file's rate are separate on purpose: -B changes the speed of
         // the line, while the drop file must get back the 2400 it came with.
         EXPECT_EQ(st.file_rate, 2400u);
       }},
      {"-B 9600 with a local DOOR.SYS stays local",
       [](DoorControl& c) {
         c.baud_rate = 9600;
         c.command_line_given = 1;
         c.silent = 1;
       },
       nullptr,
       [](DoorControl& c) {
         door_sys_remote(c);
         // Rate 0 marks a local caller. It outranks -B, since a rate on the command line alone
         // must not turn a local session into a remote one.
         c.baud_rate = 0;
         c.port = -1;
       },
       nullptr,
       [](const DoorControl& c, const SessionStart& st) {
         EXPECT_EQ(c.baud_rate, 0u);
         EXPECT_EQ(st.file_rate, 0u);
         EXPECT_EQ(c.silent, 0);
         EXPECT_EQ(session_line_choice(c), LineChoice::local);
       }},
      {"-P 2 with a file naming COM1: COM3",
       [](DoorControl& c) {
         c.port = 2;
         c.command_line_given = 2;
       },
       nullptr, door_sys_remote, nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.port, 2); }},
      {"-P 0 with a file naming COM2: COM2 (no override)",
       [](DoorControl& c) { c.command_line_given = 2; }, nullptr,
       [](DoorControl& c) {
         door_sys_remote(c);
         // The command line has the -P bit set but port 0, and the file's port 1 is expected to
         // stay. Port 0 does not override the file, unlike port 2 in the case before.
         c.port = 1;
       },
       nullptr,
       [](const DoorControl& c, const SessionStart&) { EXPECT_EQ(c.port, 1); }},
      {"the sysop's name from the file is kept", [](DoorControl&) {}, nullptr,
       [](DoorControl& c) {
         door_sys_remote(c);
         std::strcpy(c.sysop_name, "Jane Op");
       },
       nullptr,
       [](const DoorControl& c, const SessionStart&) {
         EXPECT_STREQ(c.sysop_name, "Jane Op");
         EXPECT_STREQ(c.user_name, "John Smith");
       }},
  };

  for (const StartCase& test : cases) {
    SCOPED_TRACE(test.name);
    DoorControl c = fresh_control();
    test.command_line(c);
    SessionStart start;
    // Prepare has to run between the command line and the drop file: it applies the defaults that
    // the file may replace, and it keeps the command-line values that settling needs after the
    // file has overwritten them.
    session_start_prepare(c, test.task, start);
    bool file_read = false;
    // Forced local mode skips the file even if a case supplies one, and settling is then told that
    // no file was read.
    if (test.drop_file && !c.force_local) {
      test.drop_file(c);
      file_read = true;
    }
    const char* failure = session_start_settle(c, file_read, start);
    if (test.failure) {
      EXPECT_STREQ(failure, test.failure);
    } else {
      EXPECT_EQ(failure, nullptr) << failure;
    }
    if (test.check) test.check(c, start);
  }
}

// A reader may fill some fields before it fails. Both options together describe a whole line, so
// settling succeeds, but it must return to 2400 and port 1. Those values have been overwritten in
// the control structure by then and survive in what prepare stored in start.
TEST(SessionStart, NoFileWithBothOptionsIgnoresWhatAFailedReadLeft) {
  DoorControl c = fresh_control();
  c.baud_rate = 2400;
  c.port = 1;
  c.command_line_given = 3;
  SessionStart start;
  session_start_prepare(c, nullptr, start);
  c.baud_rate = 19200;  // a DOOR.SYS that broke off after its first lines
  c.port = 3;
  EXPECT_EQ(session_start_settle(c, false, start), nullptr);
  EXPECT_EQ(c.baud_rate, 2400u);
  EXPECT_EQ(c.port, 1);
}

// Shows the order of the tests for the line. Rate 0 means local even with a handle given; then a
// given handle decides, where 0 is standard input/output, a positive number is an inherited
// descriptor and -1 is bad; the port counts only when no handle was given.
TEST(SessionStart, LineChoice) {
  struct Case {
    uint8_t handle_given;
    int32_t comm_handle;
    uint32_t baud_rate;
    int16_t port;
    LineChoice expected;
  };
  const Case cases[] = {
      {0, 0, 0, 0, LineChoice::local},
      {1, 3, 0, 0, LineChoice::local},  // a local session opens no line
      {1, 3, 38400, 0, LineChoice::inherited},
      {1, 0, 38400, 0, LineChoice::stdio},
      {1, -1, 38400, 0, LineChoice::bad_handle},
      {0, 0, 2400, 1, LineChoice::serial},
      {0, 0, 2400, -1, LineChoice::bad_port},
  };
  for (const Case& test : cases) {
    DoorControl c = fresh_control();
    c.handle_given = test.handle_given;
    c.comm_handle = test.comm_handle;
    c.baud_rate = test.baud_rate;
    c.port = test.port;
    EXPECT_EQ(session_line_choice(c), test.expected)
        << "handle " << int(test.handle_given) << "/" << test.comm_handle
        << " baud " << test.baud_rate << " port " << test.port;
  }
}

// The line the command line names wins: drop files as Linux BBS hosts write
// them, read by the real readers, then the start-up's choice of line.
enum class DropKind { none, door32_sys, door_sys, dorinfo };

// Ends every line with CR LF, the last one included, as DOS programs write drop files.
std::string crlf(std::vector<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// DOOR32.SYS with line 1 (the line's kind) and line 2 (its handle).
std::string door32(const char* type, const char* handle) {
  return crlf({type, handle, "0", "Gazette BBS", "1", "Jane Caller", "jcaller",
               "20", "45", "1", "1"});
}

// A long-form DOOR.SYS whose first line is |com| ("COM1:").
std::string door_sys_on(const char* com) {
  // Exactly 31 lines. The text gives 38400 whatever the first line says, so a COM0: case that
  // expects a file rate of 0 shows that the port name alone makes the caller local.
  return crlf(
      {com,        "38400",  "8",   "1",          "38400",       "Y",
       "Y",        "Y",      "Y",   "john smith", "Springfield", "555-1234",
       "555-5678", "secret", "100", "5",          "01/01/99",    "2700",
       "45",       "GR",     "23",  "Y",          "1,2,3",       "7",
       "12/31/99", "0",      "N",   "0",          "0",           "0",
       "0"});
}

std::string dorinfo_on(const char* com) {
  return crlf({"Gazette BBS", "JOHN", "SYSOP", com, "38400 BAUD,N,8,1", "0",
               "JANE", "DOE", "SPRINGFIELD", "1", "100", "45"});
}

// door_control after the command line |args| (the program name first).
DoorControl parsed(std::vector<std::string> args) {
  // The parser writes to the global door_control, so the global is lent to it and put back
  // afterwards. Callers get a copy and other tests see no change.
  DoorControl saved = door_control;
  door_control = fresh_control();
  // Must come before the pointers are collected: inserting at the front moves the strings, and
  // pointers taken earlier would no longer be valid.
  args.insert(args.begin(), "gazette");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  // Follows the convention for argv, which ends in a null pointer that argc does not count. That
  // is why the count below is taken from args and not from argv.
  argv.push_back(nullptr);
  door_parse_command_line(int(args.size()), argv.data());
  DoorControl c = door_control;
  door_control = saved;
  return c;
}

TEST(SessionStart, TheLineTheCommandLineNamesWins) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    DropKind kind;
    std::string file;
    LineChoice line;
    int32_t handle;      // the descriptor (inherited and stdio lines)
    uint32_t baud_rate;  // the session's rate
    // Can differ from the session's rate. A local file used with -HANDLE 0 runs at 38400 but keeps
    // 0 here, so the host gets back a file that still says local.
    uint32_t file_rate;  // the rate written back
    const char* reason;  // part of the sysop's reason, or null
  };
  // clang-format off
  const Case cases[] = {
      // ENiGMA's pty on standard input/output.
      {"DOOR32.SYS 2 / -1 with -HANDLE 0", {"-HANDLE", "0"},
       DropKind::door32_sys, door32("2", "-1"), LineChoice::stdio, 0, 38400,
       38400, nullptr},
      {"DOOR32.SYS 0 / 0 (local) with -HANDLE 0 is remote", {"-HANDLE", "0"},
       DropKind::door32_sys, door32("0", "0"), LineChoice::stdio, 0, 38400, 0,
       nullptr},
      {"DOOR.SYS COM1: with -HANDLE 0 opens no serial port", {"-HANDLE", "0"},
       DropKind::door_sys, door_sys_on("COM1:"), LineChoice::stdio, 0, 38400,
       38400, nullptr},
      {"DOOR.SYS COM0: (local) with -HANDLE 3", {"-HANDLE", "3"},
       DropKind::door_sys, door_sys_on("COM0:"), LineChoice::inherited, 3,
       38400, 0, nullptr},
      {"DOOR.SYS COM0: with -HANDLE 3 -B 9600", {"-HANDLE", "3", "-B", "9600"},
       DropKind::door_sys, door_sys_on("COM0:"), LineChoice::inherited, 3,
       9600, 0, nullptr},
      {"DORINFO COM2 with -HANDLE 5", {"-HANDLE", "5"}, DropKind::dorinfo,
       dorinfo_on("COM2"), LineChoice::inherited, 5, 38400, 38400, nullptr},
      {"DORINFO COM0 (local) with -HANDLE 0", {"-HANDLE", "0"},
       DropKind::dorinfo, dorinfo_on("COM0"), LineChoice::stdio, 0, 38400, 0,
       nullptr},
      // A raw socket named in the file, or on the command line.
      {"DOOR32.SYS 2 / 7 alone", {}, DropKind::door32_sys, door32("2", "7"),
       LineChoice::inherited, 7, 38400, 38400, nullptr},
      {"DOOR32.SYS 2 / 7 with -HANDLE 3: descriptor 3", {"-HANDLE", "3"},
       DropKind::door32_sys, door32("2", "7"), LineChoice::inherited, 3, 38400,
       38400, nullptr},
      {"DOOR32.SYS 1 / -1 with -HANDLE 4", {"-HANDLE", "4"},
       DropKind::door32_sys, door32("1", "-1"), LineChoice::inherited, 4,
       38400, 38400, nullptr},
      {"no file, -B 2400 -P 1 -HANDLE 4", {"-B", "2400", "-P", "1", "-HANDLE", "4"},
       DropKind::none, "", LineChoice::inherited, 4, 2400, 2400, nullptr},
      // Without -HANDLE the file's own line.
      {"DOOR32.SYS 2 / -1 alone names no line", {}, DropKind::door32_sys,
       door32("2", "-1"), LineChoice::bad_handle, -1, 38400, 38400,
       "DOOR32.SYS line 2 names no usable handle; give the caller's line "
       "with -HANDLE n"},
      {"DOOR32.SYS 0 / 0 alone is local", {}, DropKind::door32_sys,
       door32("0", "0"), LineChoice::local, 0, 0, 0, nullptr},
      {"DOOR.SYS COM1: alone is the serial port", {}, DropKind::door_sys,
       door_sys_on("COM1:"), LineChoice::serial, 0, 38400, 38400,
       "the serial device /dev/ttyS0 (COM1) could not be used; give the "
       "caller's line with -HANDLE n"},
      {"-HANDLE -1", {"-HANDLE", "-1"}, DropKind::door_sys,
       door_sys_on("COM1:"), LineChoice::bad_handle, -1, 38400, 38400,
       "-HANDLE -1 names no open descriptor"},
      // Only -L keeps a session local.
      {"-L with -HANDLE 3", {"-L", "-HANDLE", "3"}, DropKind::none, "",
       LineChoice::local, 3, 0, 0, nullptr},
  };
  // clang-format on
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Goes through the real option parser, unlike the Decisions cases, so this also covers how
    // option text such as "-HANDLE 3" becomes fields.
    DoorControl c = parsed(test.args);
    SessionStart start;
    session_start_prepare(c, nullptr, start);
    bool file_read = false;
    if (test.kind != DropKind::none) {
      DropState state;
      std::string err;
      switch (test.kind) {
        case DropKind::door32_sys:
          file_read = door32_sys_read(test.file, &c, &err);
          break;
        case DropKind::door_sys:
          file_read = door_sys_read(test.file, &c, &state, &err);
          break;
        case DropKind::dorinfo:
          file_read = dorinfo_read(test.file, &c, &err);
          break;
        case DropKind::none:
          break;
      }
      // Stops the whole test, not just this case, because settling with a half-read file would
      // only produce misleading failures.
      ASSERT_TRUE(file_read) << err;
    }
    ASSERT_EQ(session_start_settle(c, file_read, start), nullptr);
    EXPECT_EQ(session_line_choice(c), test.line);
    // Serial and local lines use no descriptor, so the handle column of those rows is not
    // compared.
    if (test.line != LineChoice::serial && test.line != LineChoice::local) {
      EXPECT_EQ(session_line_handle(c), test.handle);
    }
    EXPECT_EQ(c.baud_rate, test.baud_rate);
    EXPECT_EQ(start.file_rate, test.file_rate);
    if (test.reason) {
      // Searches for part of the text, so the wording around it may change without breaking the
      // test.
      EXPECT_NE(session_line_failure_reason(c, test.line).find(test.reason),
                std::string::npos)
          << session_line_failure_reason(c, test.line);
    }
    // The rest of the file is read whatever it says of the line.
    if (test.kind == DropKind::door32_sys) {
      EXPECT_STREQ(c.user_name, "jcaller");
      EXPECT_EQ(c.time_left, 45);
      EXPECT_EQ(c.security_level, 20);
    }
  }
}

// A serial port that only the drop file names is not opened while standard
// input or output is a terminal: that is a host running the door on a pty
// (ENiGMA's DOOR.SYS "COM1:"). -P says a real serial line is meant.
TEST(SessionStart, APortOnlyTheDropFileNamesIsRefusedOnATerminal) {
  // The five cases with no refusal each lack one condition: there is no terminal, -P or -HANDLE
  // was given, or the caller is local. One terminal among the two streams is enough to refuse.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string door_sys;  // "" for DOOR32.SYS 0 / 0 (a local session)
    bool stdin_tty, stdout_tty;
    bool refused;
  };
  // clang-format off
  const Case cases[] = {
      {"COM1: on a pty", {}, door_sys_on("COM1:"), true, true, true},
      {"COM1: with only standard output a terminal", {}, door_sys_on("COM1:"),
       false, true, true},
      {"COM1: with only standard input a terminal", {}, door_sys_on("COM1:"),
       true, false, true},
      {"COM1: started with no terminal", {}, door_sys_on("COM1:"), false,
       false, false},
      {"COM1: with -P 0 on a pty", {"-P", "0"}, door_sys_on("COM1:"), true,
       true, false},
      {"COM1: with -P COM2 on a pty", {"-P", "COM2"}, door_sys_on("COM1:"),
       true, true, false},
      {"COM1: with -HANDLE 0 on a pty", {"-HANDLE", "0"},
       door_sys_on("COM1:"), true, true, false},
      {"COM0: (local) on a pty", {}, door_sys_on("COM0:"), true, true, false},
      {"DOOR32.SYS 0 / 0 (local) on a pty", {}, "", true, true, false},
  };
  // clang-format on
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    DoorControl c = parsed(test.args);
    SessionStart start;
    session_start_prepare(c, nullptr, start);
    DropState state;
    std::string err;
    bool read = test.door_sys.empty()
                    ? door32_sys_read(door32("0", "0"), &c, &err)
                    : door_sys_read(test.door_sys, &c, &state, &err);
    ASSERT_TRUE(read) << err;
    ASSERT_EQ(session_start_settle(c, true, start), nullptr);
    // The two terminal flags are passed in instead of being asked from the system, so the result
    // does not depend on how the test itself is started.
    EXPECT_EQ(session_port_only_from_drop_file(c, test.stdin_tty,
                                               test.stdout_tty),
              test.refused);
  }
  DoorControl c = parsed({"-P", "COM2"});
  // The option names a port but no rate, so the rate is filled in by hand to give the note its
  // "2400 bit/s".
  c.baud_rate = 2400;
  c.port = 1;
  EXPECT_EQ(session_serial_opened_note(c),
            "the caller's line is the serial port /dev/ttyS1 (COM2) at 2400 "
            "bit/s");
  // Drops the -P bit, so that port 1 now stands for a port that came from the drop file. The
  // message must name it in both forms, COM2 and /dev/ttyS1, and suggest -P 1 with the number
  // counted from zero.
  c.command_line_given = 0;
  std::string reason = session_port_only_from_drop_file_reason(c);
  EXPECT_NE(reason.find("COM2 (/dev/ttyS1)"), std::string::npos) << reason;
  EXPECT_NE(reason.find("-HANDLE 0"), std::string::npos) << reason;
  EXPECT_NE(reason.find("-P 1"), std::string::npos) << reason;
}

// The probe for working files: a directory the door's user may write, one it
// may not (another user's, as the door runs as the BBS's user) and none.
TEST(WorkDirectory, CreatesAndRemovesOneWorkingFile) {
  ScratchDir dir;
  std::string err;
  EXPECT_TRUE(work_directory_usable(dir.path(), &err)) << err;
  // The directory was empty before the probe, so an empty list proves that the probe removed its
  // own file.
  EXPECT_EQ(dir.list(), std::vector<std::string>{}) << "nothing left behind";

  EXPECT_FALSE(work_directory_usable(dir.path() + "/none", &err));
  EXPECT_EQ(err, "No such file or directory");

  // Another user: a child drops to nobody in front of a directory it may
  // read but not write.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  // The change of user happens in a child because it cannot be undone. The group goes first, since
  // a process that has given up its user may no longer change its group. Exit code 90 means that
  // the change itself failed, so the test has to run as a user allowed to make it; code 1 means
  // that the probe gave the wrong answer.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
        std::string why;
        bool usable = work_directory_usable(dir.path(), &why);
        _exit(!usable && why == "Permission denied" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The texts are compared whole, including the newline that three of them end with and two do not.
TEST(SessionStart, SerialMessages) {
  struct Case {
    LineError error;
    const char* text;
  };
  const Case cases[] = {
      {LineError::no_memory,
       "Insufficient memory available to start up program."},
      {LineError::unknown_address,
       "Serial port address is unknown, cannot continue."},
      {LineError::no_uart,
       "No UART at specified port address, cannot continue.\n"},
      {LineError::refused, "Unable to access serial port, cannot continue.\n"},
      {LineError::no_method,
       "No method of accessing serial port, cannot continue.\n"},
  };
  // No error gives null rather than an empty string, so callers can use the pointer itself as the
  // test for failure.
  EXPECT_EQ(session_line_error_message(LineError::none), nullptr);
  for (const Case& test : cases)
    EXPECT_STREQ(session_line_error_message(test.error), test.text);
}

// ---------------------------------------------------------------------------
// Sysop keys that change the session without ending it.

class SysopKeys : public ::testing::Test {
 protected:
  // The global is saved before the kit is started, so whatever the start or a test changes in
  // door_control is undone in TearDown. The two kit flags are cleared at both ends because the key
  // tests switch them.
  void SetUp() override {
    saved_control_ = door_control;
    kit_start_for_test(nullptr, Dialect::ansi);
    kit.keyboard_off = false;
    kit.sysop_next = false;
  }
  void TearDown() override {
    door_control = saved_control_;
    kit.keyboard_off = false;
    kit.sysop_next = false;
  }
  DoorControl saved_control_;
};

// A key word holds the scan code in its high byte and the character in its low byte; 0x4800 is Up
// and 0x5000 is Down. The time moves by one minute and stops at 0 and 1440. At a limit the key
// still returns true, so it is used up and does not reach the program.
TEST_F(SysopKeys, TimeUpAndDownStayInRange) {
  struct Case {
    int start;
    uint16_t key;
    int expected;
  };
  const Case cases[] = {
      {30, 0x4800, 31},     {1439, 0x4800, 1440}, {1440, 0x4800, 1440},
      {30, 0x5000, 29},     {1, 0x5000, 0},       {0, 0x5000, 0},
  };
  for (const Case& test : cases) {
    door_control.time_left = int16_t(test.start);
    EXPECT_TRUE(session_sysop_key(test.key));
    EXPECT_EQ(door_control.time_left, test.expected)
        << test.start << " key " << std::hex << test.key;
  }
}

// The return value tells who owns the key: true means the session took it, false means it goes on
// to the program.
TEST_F(SysopKeys, TogglesAndOrdinaryKeys) {
  EXPECT_TRUE(session_sysop_key(0x2500));  // Alt-K
  EXPECT_TRUE(kit.keyboard_off);
  // The same key again must switch the keyboard back on, which also shows that the sysop's own
  // keys still work while it is off.
  EXPECT_TRUE(session_sysop_key(0x2500));
  EXPECT_FALSE(kit.keyboard_off);
  EXPECT_TRUE(session_sysop_key(0x3100));  // Alt-N
  EXPECT_TRUE(kit.sysop_next);

  // Ordinary keys go to the program: letters, Enter, ESC, the cursor keys
  // other than Up and Down, the function keys other than F1, F9 and F10.
  for (uint16_t word : {0x1E61, 0x1C0D, 0x011B, 0x4B00, 0x5100, 0x3C00,
                        0x2064 /* d */, 0x2368 /* h */})
    EXPECT_FALSE(session_sysop_key(word)) << std::hex << word;
}

TEST_F(SysopKeys, StatusPagesOnlyWhileEnabled) {
  door_control.status_line_enabled = 0;
  // Page 8 is set beforehand so that any page change by F1 or F9 would show. For F10, which picks
  // page 8 itself, only the return value can tell.
  door_control.status_page = 8;
  for (uint16_t word : {0x3B00, 0x4300, 0x4400}) {
    EXPECT_TRUE(session_sysop_key(word)) << "swallowed";
    EXPECT_EQ(door_control.status_page, 8);
  }

  // Enabled: F9, F1 and F10 pick pages 7, 0 and 8 (the last gives the
  // screen back whole, as it was).
  // Drawing services the line, which looks at the session's timers: hold
  // the clock still so no time limit ends the test.
  int64_t (*saved_clock)() = kit_clock;
  // A lambda without captures converts to the plain function pointer that kit_clock is. It has to
  // be in place before the input is noted below, so that no time from the real clock is mixed with
  // the held 0.
  kit_clock = [] { return int64_t(0); };
  session_note_input();
  door_control.status_line_enabled = 1;
  door_control.time_left = 60;
  const struct {
    uint16_t word;
    int page;
  } pages[] = {{0x4300, 7}, {0x3B00, 0}, {0x4400, 8}};
  for (const auto& test : pages) {
    EXPECT_TRUE(session_sysop_key(test.word));
    EXPECT_EQ(door_control.status_page, test.page) << std::hex << test.word;
  }
  // Depends on the order of the table: the F10 row comes last, and its page gives the program all
  // 25 lines again.
  EXPECT_EQ(kit.screen.area_bottom, 25);
  // Reached even when a check above fails, because the EXPECT macros do not return early. An
  // ASSERT in between could leave the clock standing still for later tests.
  kit_clock = saved_clock;
}

// ---------------------------------------------------------------------------
// The end-of-program handler: a program that ends by exit() keeps its own
// status, and the drop file is still written back.

constexpr const char* door_sys_31 =
    "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\njohn smith\nSpringfield\n"
    "555-1234\n555-5678\nsecret\n100\n5\n01/01/99\n2700\n45\nGR\n23\nY\n"
    "1,2,3\n7\n12/31/99\n0\nN\n0\n0\n0\n0\n";


// In a forked child: a remote session on one end of a socketpair with a
// DOOR.SYS in |dir|, started for real, then |end| runs.
[[noreturn]] void run_session(const std::string& dir, void (*end)()) {
  // The session gets sv[0] as the caller's line, while sv[1] stays open in the same process, so
  // the line does not look hung up while the session runs.
  int sv[2];
  // Codes 90 and 91 separate a setup that failed from an end function that returned. Neither
  // equals the 255 the test waits for, so both show up as failures.
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0 || chdir(dir.c_str()) != 0)
    _exit(90);
  unset_drop_file_variables();
  kit = Kit{};
  door_control = fresh_control();
  // The handle makes the socket the line, although the DOOR.SYS in the directory names COM1:, so
  // no serial device is needed.
  door_control.handle_given = 1;
  door_control.comm_handle = sv[0];
  door_control.silent = 1;
  // Less than the file's 45 minutes, so the session starts with 25 minutes cut off that the exit
  // path has to give back.
  door_control.max_time = 20;
  door_init();
  end();
  // Leaves without running exit handlers, so a returning end function cannot be mistaken for a
  // normal end of the program.
  _exit(91);
}

TEST(SessionExit, EndOfProgramHandlerKeepsTheProgramsStatus) {
  ScratchDir dir;
  dir.write("DOOR.SYS", door_sys_31);
  // std::exit runs the registered exit handlers, which is the path under test; _exit would skip
  // them. The session lives in the child process, so its globals and handlers do not touch the
  // test runner.
  EXPECT_EXIT(run_session(dir.path(), [] { std::exit(255); }),
              ::testing::ExitedWithCode(255), "");
  // Read after the child has ended, so this is the file as the exit path left it.
  std::vector<std::string> lines = text_lines(dir.read("DOOR.SYS"));
  // An ASSERT, because the indexes below would run past the end of a shorter file.
  ASSERT_EQ(lines.size(), 31u);
  // The file was created with "john smith", so the capitals prove that it was written again and
  // not merely left alone.
  EXPECT_EQ(lines[9], "JOHN SMITH");  // written back
  // The session had 20 minutes after the cut; adding the 25 that were set aside gives the 45 the
  // host wrote.
  EXPECT_EQ(lines[18], "45");         // the 25 minutes -MAXTIME cut are back
}

}  // namespace
