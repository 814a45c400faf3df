// The kit's session end to end through the kit demo program: start-up
// failures, every way a session ends with its exit code, what the caller is
// told first, the drop file written back, the line dropped or kept, and the
// sysop's keys, chat and shell at a watched console.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/testlib/testlib.h"

extern char** environ;

namespace {

// A long-form DOOR.SYS as a BBS writes it for a caller on COM1 at 38400
// with 45 minutes left, security 100, ANSI; lower-case caller name.
constexpr const char* door_sys =
    "COM1:\n38400\n8\n1\n38400\nY\nY\nY\nY\njohn smith\nSpringfield\n"
    "555-1234\n555-5678\nsecret\n100\n5\n01/01/99\n2700\n45\nGR\n23\nY\n"
    "1,2,3\n7\n12/31/99\n0\nN\n0\n0\n0\n0\n";

constexpr const char* help_hint =
    "Use the -HELP command line option for help, or -LOCAL for local mode.\n";

// The session's timers run this many times faster in the demo (test builds
// only), so the time limits take seconds instead of minutes.
constexpr const char* fast_clock = "GAZETTE_TEST_CLOCK_SCALE=100";

std::string kit_demo() { return build_path("tests/kit_demo"); }


// The environment every door here runs with: a known terminal and locale.
std::vector<std::string> door_env(std::vector<std::string> extra = {}) {
  std::vector<std::string> env = {"TERM=xterm", "LC_ALL=C", "LANG=C"};
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

long long now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---------------------------------------------------------------------------
// Start-up failures: two lines on standard output, exit code 10, and on
// standard error the reason, where the kit knows one.

TEST(SessionStartup, FailuresPrintTwoLinesAndExit10) {
  unset_drop_file_variables();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* door32_sys;  // a DOOR32.SYS in the directory, or null
    std::string message;
    std::string reason;  // standard error
  };
  const Case cases[] = {
      // Every directory searched is named ({dir} is the door's).
      {"no drop file and no -L", {}, nullptr,
       "Unable to read door information (drop) file.\n",
       "Gazette: no door information file found; searched {dir}\n"},
      {"no drop file and -B alone", {"-B", "2400"}, nullptr,
       "Unable to read door information (drop) file.\n",
       "Gazette: no door information file found; searched {dir}\n"},
      {"-D naming nothing", {"-D", "/nonexistent/node1/door.sys"}, nullptr,
       "Unable to read door information (drop) file.\n",
       "Gazette: no door information file found: -D "
       "/nonexistent/node1/door.sys: No such file or directory; searched "
       "/nonexistent/node1/door.sys, {dir}\n"},
      {"-HANDLE naming no open descriptor",
       {"-B", "38400", "-P", "0", "-HANDLE", "57"}, nullptr,
       "Unable to access serial port, cannot continue.\n\n",
       "Gazette: -HANDLE 57 names no open descriptor\n"},
      {"DOOR32.SYS naming no handle, no -HANDLE", {}, "2\r\n-1\r\n",
       "Unable to access serial port, cannot continue.\n\n",
       "Gazette: DOOR32.SYS line 2 names no usable handle; give the caller's "
       "line with -HANDLE n (0 for standard input/output)\n"},
      {"DOOR32.SYS naming a closed descriptor", {}, "2\r\n9\r\n",
       "Unable to access serial port, cannot continue.\n\n",
       "Gazette: descriptor 9 named by DOOR32.SYS is not open; give the "
       "caller's line with -HANDLE n (0 for standard input/output)\n"},
      {"a port before COM1", {"-B", "2400", "-P", "COM"}, nullptr,
       "Serial port address is unknown, cannot continue.\n",
       "Gazette: port -1 names no serial device; give the caller's line with "
       "-HANDLE n (0 for standard input/output)\n"},
      {"-L without a terminal", {"-L"}, nullptr,
       "Local mode needs a terminal on standard input and output.\n", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir, err_dir;
    if (test.door32_sys) {
      dir.write("DOOR32.SYS", std::string(test.door32_sys) +
                                  "0\r\nGazette BBS\r\n1\r\nJane\r\n"
                                  "jane\r\n20\r\n45\r\n1\r\n1\r\n");
    }
    // Standard error apart from standard output.
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + err_dir.file("stderr"),
        kit_demo()};
    argv.insert(argv.end(), test.args.begin(), test.args.end());
    DoorProcess door(argv, dir.path(), LineKind::socket, door_env());
    EXPECT_EQ(door.wait_exit(), 10);
    EXPECT_EQ(door.child_stdout(), "Gazette: " + test.message + help_hint);
    std::string reason = test.reason;
    if (std::size_t at = reason.find("{dir}"); at != std::string::npos)
      reason.replace(at, 5, dir.path());
    EXPECT_EQ(err_dir.read("stderr"), reason);
  }
}

// A door directory the door's user cannot write (the door runs as the BBS's
// user, the directory is root's): the start-up fails before the title, and
// standard error names the directory and the reason, not the first article.
TEST(SessionStartup, ADirectoryWithoutRoomForWorkingFilesFailsAtOnce) {
  unset_drop_file_variables();
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  // A build inside a private directory (mktemp -d) is no program for them.
  if (std::system(("/usr/bin/setpriv --reuid=65534 --regid=65534 "
                   "--clear-groups /bin/sh -c 'test -x \"$0\"' " +
                   shell_quoted(kit_demo()))
                      .c_str()) != 0)
    GTEST_SKIP() << "another user cannot run " << kit_demo();
  ScratchDir dir, err_dir;
  dir.write("DOOR.SYS", door_sys);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(err_dir.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(dir.file("DOOR.SYS").c_str(), 0644), 0);
  DoorProcess door({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                    "--clear-groups", "/bin/sh", "-c",
                    "exec \"$0\" \"$@\" 2>" + err_dir.file("stderr"),
                    kit_demo(), "-HANDLE", "3"},
                   dir.path(), LineKind::socket, door_env());
  EXPECT_EQ(door.wait_exit(), 10);
  EXPECT_EQ(door.child_stdout(),
            "Gazette: Unable to create working files, cannot continue.\n" +
                std::string(help_hint));
  EXPECT_EQ(err_dir.read("stderr"), "Gazette: cannot create working files in " +
                                        dir.path() + ": Permission denied\n");
  EXPECT_EQ(dir.read("DOOR.SYS"), door_sys) << "no write-back";
}

// A sysop at a terminal whose TERM is missing or unknown: the same failure,
// and standard error says that TERM is what is wrong.
TEST(SessionStartup, LocalModeOnATerminalTellsWhatTermLacks) {
  struct Case {
    const char* term;
    std::string reason;
  };
  const Case cases[] = {
      {"",
       "Gazette: TERM is not set; set it to the terminal's type (e.g. "
       "TERM=xterm)\n"},
      {"no-such-terminal",
       "Gazette: the terminal type \"no-such-terminal\" (TERM) is not known "
       "to terminfo\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.term);
    ScratchDir dir, err_dir;
    DoorProcess door(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + err_dir.file("stderr"),
         kit_demo(), "-L"},
        dir.path(), LineKind::pty,
        // ncurses keeps the screen it began for an unknown terminal.
        {std::string("TERM=") + test.term, "LC_ALL=C", "LANG=C",
         "ASAN_OPTIONS=detect_leaks=0"});
    EXPECT_TRUE(door.wait_for(
        "Local mode needs a terminal on standard input and output."));
    EXPECT_EQ(door.wait_exit(), 10);
    EXPECT_EQ(err_dir.read("stderr"), test.reason);
  }
}

// ---------------------------------------------------------------------------
// Ends over the caller's socket, with the drop file written back each time.

// Starts the demo for a caller on a socket with a DOOR.SYS in |dir| and
// waits until its window is up.
std::vector<std::string> door_sys_args(std::vector<std::string> extra = {}) {
  std::vector<std::string> argv = {kit_demo(), "-HANDLE", "3", "-MAXTIME",
                                   "20"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  return argv;
}

void expect_written_back(const ScratchDir& dir, const char* security = "100") {
  std::vector<std::string> lines = text_lines(dir.read("DOOR.SYS"));
  ASSERT_EQ(lines.size(), 31u);
  EXPECT_EQ(lines[9], "JOHN SMITH");  // the write-back upper-cases the name
  EXPECT_EQ(lines[14], security);
  EXPECT_EQ(lines[18], "45");  // minutes cut by -MAXTIME 20 added back
}

TEST(SessionEnds, OverTheSocket) {
  unset_drop_file_variables();
  struct Case {
    const char* name;
    void (*end)(DoorProcess&);
    int exit_code;
  };
  const Case cases[] = {
      {"carrier lost", [](DoorProcess& d) { d.close_line(); }, 1},
      {"SIGHUP is carrier lost", [](DoorProcess& d) { d.signal(SIGHUP); }, 1},
      {"SIGTERM returns to the BBS", [](DoorProcess& d) { d.signal(SIGTERM); },
       5},
      {"the program's own quit", [](DoorProcess& d) { d.send("q"); }, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    dir.write("DOOR.SYS", door_sys);
    DoorProcess door(door_sys_args(), dir.path(), LineKind::socket,
                     door_env());
    ASSERT_TRUE(door.wait_for("Kit demo")) << door.child_stdout();
    door.settle();
    test.end(door);
    EXPECT_EQ(door.wait_exit(), test.exit_code) << door.child_stdout();
    expect_written_back(dir);
  }
}

// The session's own time limits, on the demo's fast clock.
TEST(SessionEnds, TimeLimits) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  unset_drop_file_variables();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> told;  // in this order
    int exit_code;
  };
  const Case cases[] = {
      {"time used up",
       {"-TIMELEFT", "2"},
       {"\n\rWARNING: You only have 2 minute(s) remaining for this "
        "session.\n\r\n\r",
        "\n\rSorry, you have used up of your time for this session.\n\r\n\r"},
       3},
      // The demo waits with a window open: the warning stands in a box of
      // its own over rows 11 to 13.
      {"no key for 200 seconds",
       {},
       {"\x1b[12;3HWARNING: Inactivity timeout in 10 seconds, press a key now "
        "to remain online.",
        "\n\rMaximum user inactivity time has elapsed, please call "
        "again.\n\r\n\r"},
       4},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    std::vector<std::string> argv = {kit_demo(), "-B", "38400", "-P", "0",
                                     "-HANDLE", "3"};
    argv.insert(argv.end(), test.args.begin(), test.args.end());
    DoorProcess door(argv, dir.path(), LineKind::socket,
                     door_env({fast_clock}));
    for (const std::string& text : test.told)
      EXPECT_TRUE(door.wait_for(text, 8000));
    EXPECT_EQ(door.wait_exit(), test.exit_code) << door.child_stdout();
  }
}

TEST(SessionEnds, LocalSessionInactivity) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  unset_drop_file_variables();
  ScratchDir dir;
  DoorProcess door({kit_demo(), "-L"}, dir.path(), LineKind::pty,
                   door_env({fast_clock}));
  EXPECT_EQ(door.wait_exit(15000), 4) << door.child_stdout();
}

// ---------------------------------------------------------------------------
// A watched node: the sysop's terminal is a pty (the door's standard input
// and output), the caller is on a socket at descriptor 3. Like a BBS host,
// the test keeps its own copy of the door's end of the socket, so only a
// real hang-up (not the door's exit) ends the caller's connection.

class WatchedDoor {
 public:
  WatchedDoor(const std::vector<std::string>& argv, const std::string& cwd,
              const std::vector<std::string>& extra_env = {}) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ADD_FAILURE() << "socketpair: " << strerror(errno);
      return;
    }
    caller_ = pair[0];
    bbs_copy_ = pair[1];
    int door_end = pair[1];
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int slave = -1;
    if (openpty(&console_, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << strerror(errno);
      return;
    }
    fcntl(console_, F_SETFD, FD_CLOEXEC);

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
      std::string_view entry = *e;
      std::string_view name = entry.substr(0, entry.find('='));
      bool drop = false;
      for (const std::string& x : door_env(extra_env))
        if (std::string_view(x).substr(0, x.find('=')) == name) drop = true;
      if (!drop) env_strings.emplace_back(entry);
    }
    for (const std::string& x : door_env(extra_env)) env_strings.push_back(x);
    std::vector<char*> child_argv, child_env;
    for (const std::string& a : argv)
      child_argv.push_back(const_cast<char*>(a.c_str()));
    child_argv.push_back(nullptr);
    for (std::string& e : env_strings) child_env.push_back(e.data());
    child_env.push_back(nullptr);

    pid_ = fork();
    if (pid_ == 0) {
      signal(SIGPIPE, SIG_DFL);
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(slave, 0);
      dup2(slave, 1);
      dup2(slave, 2);
      if (slave > 2) close(slave);
      if (dup2(door_end, 3) < 0) _exit(126);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      execve(child_argv[0], child_argv.data(), child_env.data());
      _exit(127);
    }
    close(slave);
    fcntl(caller_, F_SETFL, O_NONBLOCK);
    fcntl(console_, F_SETFL, O_NONBLOCK);
  }

  ~WatchedDoor() {
    if (pid_ > 0 && status_ == -2) {
      kill(pid_, SIGKILL);
      int status;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
    for (int fd : {caller_, bbs_copy_, console_})
      if (fd >= 0) close(fd);
  }

  void sysop_types(std::string_view keys) { put(console_, keys); }
  void caller_types(std::string_view keys) { put(caller_, keys); }

  // Waits until the caller has received |text| (after what was matched
  // before).
  bool caller_sees(std::string_view text, int timeout_ms = 20000) {
    return pump_until(timeout_ms, [&] {
      std::size_t at = caller_out_.find(text, caller_mark_);
      if (at == std::string::npos) return false;
      caller_mark_ = at + text.size();
      return true;
    }) || fail("caller", text, caller_out_);
  }
  // Waits until the sysop's terminal shows |text| anywhere on its screen.
  bool sysop_sees(std::string_view text, int timeout_ms = 20000) {
    return pump_until(timeout_ms, [&] {
      return console_screen_.text().find(text) != std::string::npos;
    }) || fail("sysop", text, console_screen_.text());
  }
  // Waits for |text| in the raw bytes the sysop's terminal got (the shell).
  bool sysop_output_has(std::string_view text, int timeout_ms = 20000) {
    return pump_until(timeout_ms, [&] {
      return console_out_.find(text) != std::string::npos;
    }) || fail("sysop terminal", text, console_out_);
  }
  // Reads everything until nothing comes for |quiet_ms|.
  void settle(int quiet_ms = 300) {
    std::size_t seen = 0;
    do {
      seen = caller_out_.size() + console_out_.size();
      pump(quiet_ms);
    } while (caller_out_.size() + console_out_.size() != seen);
  }

  int wait_exit(int timeout_ms = 20000) {
    if (status_ != -2) return status_;
    long long deadline = now_ms() + timeout_ms;
    while (now_ms() < deadline) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status)
                                    : 128 + WTERMSIG(status);
        return status_;
      }
      pump(10);
    }
    return -1;
  }

  // After the door ended: true when the caller's connection was shut down
  // (a hang-up), false when it is still up (the BBS has the caller back).
  bool caller_line_dropped() {
    pump(100);
    return caller_eof_;
  }

 private:
  void put(int fd, std::string_view bytes) {
    long long deadline = now_ms() + 5000;
    while (!bytes.empty() && now_ms() < deadline) {
      ssize_t n = write(fd, bytes.data(), bytes.size());
      if (n > 0) bytes.remove_prefix(std::size_t(n));
      else pump(10);
    }
    if (!bytes.empty()) ADD_FAILURE() << "could not send " << bytes.size();
  }

  void pump(int timeout_ms) {
    pollfd fds[2] = {{caller_, POLLIN, 0}, {console_, POLLIN, 0}};
    if (poll(fds, 2, timeout_ms) <= 0) return;
    char buffer[4096];
    if (fds[0].revents) {
      ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n > 0) caller_out_.append(buffer, std::size_t(n));
      if (n == 0 || (n < 0 && errno != EAGAIN)) caller_eof_ = true;
    }
    if (fds[1].revents) {
      ssize_t n = read(console_, buffer, sizeof buffer);
      if (n > 0) {
        console_out_.append(buffer, std::size_t(n));
        console_screen_.feed(std::string_view(buffer, std::size_t(n)));
      }
    }
    if (caller_eof_) fds[0].fd = -1;
  }

  template <typename Done>
  bool pump_until(int timeout_ms, Done done) {
    long long deadline = now_ms() + timeout_ms;
    for (;;) {
      if (done()) return true;
      if (now_ms() >= deadline) return false;
      pump(20);
    }
  }

  static bool fail(const char* side, std::string_view text,
                   const std::string& got) {
    ADD_FAILURE() << side << " never saw \"" << text << "\"; got:\n"
                  << got.substr(got.size() > 2000 ? got.size() - 2000 : 0);
    return false;
  }

  pid_t pid_ = -1;
  int status_ = -2;
  int caller_ = -1, bbs_copy_ = -1, console_ = -1;
  bool caller_eof_ = false;
  std::string caller_out_, console_out_;
  std::size_t caller_mark_ = 0;
  VtScreen console_screen_;
};

// The demo shows every event it gets as "type=T remote=R code=CC".
constexpr const char* ready = "Kit demo";

// A door directory with a DOOR.SYS and no BBS variables set.
class SessionSysop : public ::testing::Test {
 protected:
  void SetUp() override {
    unset_drop_file_variables();
    dir.write("DOOR.SYS", door_sys);
  }
  ScratchDir dir;
};

TEST_F(SessionSysop, EndTheSession) {
  struct Case {
    const char* name;
    const char* sysop_keys;   // on the local terminal (ESC + letter is Alt)
    const char* caller_keys;  // or from the caller
    int exit_code;
    bool line_dropped;
    const char* security;  // written back
    const char* local_box;  // on the sysop's screen while the door ends
  };
  const Case cases[] = {
      {"Alt-D returns the caller to the BBS", "\x1b" "d", "", 5, false, "100",
       "Program is exiting..."},
      {"Alt-H hangs up", "\x1b" "h", "", 2, true, "100", "Ending call..."},
      {"Alt-L locks the caller out", "\x1b" "l", "", 2, true, "0",
       "Ending call..."},
      {"the program's quit keeps the line", "", "q", 0, false, "100",
       "Program is exiting..."},
      {"the program's hang-up drops the line", "", "x", 7, true, "100",
       "Ending call..."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir case_dir;  // each case starts from the BBS's own file
    case_dir.write("DOOR.SYS", door_sys);
    WatchedDoor door(door_sys_args(), case_dir.path());
    ASSERT_TRUE(door.caller_sees(ready));
    ASSERT_TRUE(door.sysop_sees(ready));
    door.settle();
    door.sysop_types(test.sysop_keys);
    door.caller_types(test.caller_keys);
    EXPECT_EQ(door.wait_exit(), test.exit_code);
    EXPECT_EQ(door.caller_line_dropped(), test.line_dropped);
    EXPECT_TRUE(door.sysop_output_has(test.local_box));
    expect_written_back(case_dir, test.security);
  }
}

// The kit's own ends on the fast clock, watched as a BBS host sees them:
// inactivity hangs the caller up, time used up hands the caller back.
TEST_F(SessionSysop, TimeEndsHangUpOnlyForInactivity) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    bool line_dropped;
  };
  const Case cases[] = {
      {"no key for 200 seconds", {"-MAXTIME", "20"}, 4, true},
      {"time used up", {"-MAXTIME", "1"}, 3, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir case_dir;
    case_dir.write("DOOR.SYS", door_sys);
    std::vector<std::string> argv = {kit_demo(), "-HANDLE", "3"};
    argv.insert(argv.end(), test.args.begin(), test.args.end());
    WatchedDoor door(argv, case_dir.path(), {fast_clock});
    EXPECT_EQ(door.wait_exit(30000), test.exit_code);
    EXPECT_EQ(door.caller_line_dropped(), test.line_dropped);
  }
}

TEST_F(SessionSysop, CallerCannotReachThem) {
  WatchedDoor door(door_sys_args(), dir.path());
  ASSERT_TRUE(door.caller_sees(ready));
  door.settle();
  // Alt-D, Alt-H and Alt-J as a terminal would send them, and as the PC's
  // 0 + scan code pairs: all of them are just the caller's keys.
  door.caller_types(std::string("\x1b" "d" "\x1b" "h" "\x1b" "j", 6));
  door.caller_types(std::string("\0\x20\0\x23\0\x24\0\x2e", 8));
  EXPECT_TRUE(door.caller_sees("type=1 remote=1 code=2E"));
  door.caller_types("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

TEST_F(SessionSysop, ChatShowsBothSides) {
  WatchedDoor door(door_sys_args(), dir.path());
  ASSERT_TRUE(door.caller_sees(ready));
  ASSERT_TRUE(door.sysop_sees(ready));
  door.settle();

  door.sysop_types("\x1b" "c");
  EXPECT_TRUE(door.caller_sees("would like to chat with you."));
  door.sysop_types("hello caller");
  EXPECT_TRUE(door.caller_sees("hello caller"));
  EXPECT_TRUE(door.sysop_sees("hello caller"));
  door.caller_types("hi sysop\x1b[A!");  // a stray cursor key is not shown
  EXPECT_TRUE(door.sysop_sees("hi sysop!"));
  door.sysop_types("\x1b");  // ESC ends the chat
  door.settle();
  door.caller_types("z");  // the program has its keys again
  EXPECT_TRUE(door.caller_sees("type=0 remote=1 code=7A"));
  door.caller_types("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

// Without -ALLOWSHELL, Alt-J at the console starts nothing: the status line
// says why, and a $SHELL that would leave a marker never runs.
TEST_F(SessionSysop, ShellOnlyWithAllowShell) {
  ScratchDir shell_dir;
  shell_dir.write("marker-shell", "#!/bin/sh\ntouch \"$0.ran\"\n");
  ASSERT_EQ(chmod(shell_dir.file("marker-shell").c_str(), 0755), 0);
  WatchedDoor door(door_sys_args(), dir.path(),
                   {"SHELL=" + shell_dir.file("marker-shell")});
  ASSERT_TRUE(door.sysop_sees(ready));
  door.settle();
  door.sysop_types("\x1b" "j");
  EXPECT_TRUE(door.sysop_sees("Shell off: -ALLOWSHELL"));
  door.settle();
  door.caller_types("z");
  EXPECT_TRUE(door.caller_sees("type=0 remote=1 code=7A"));
  door.caller_types("q");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_FALSE(shell_dir.exists("marker-shell.ran"));
}

TEST_F(SessionSysop, ShellRunsOnTheLocalTerminal) {
  WatchedDoor door(door_sys_args({"-ALLOWSHELL"}), dir.path(),
                   {"SHELL=/bin/sh"});
  ASSERT_TRUE(door.sysop_sees(ready));
  door.settle();

  door.sysop_types("\x1b" "j");
  EXPECT_TRUE(door.sysop_output_has("Type EXIT to return to the door."));
  // The shell has the terminal but not the caller's line.
  door.sysop_types(
      "echo mark$((6*7)); [ -e /proc/$$/fd/3 ] && echo line-open || echo "
      "line-closed\r");
  EXPECT_TRUE(door.sysop_output_has("mark42"));
  EXPECT_TRUE(door.sysop_output_has("line-closed"));
  door.sysop_types("exit\r");
  door.settle();
  door.caller_types("z");
  EXPECT_TRUE(door.caller_sees("type=0 remote=1 code=7A"));
  door.caller_types("q");
  EXPECT_EQ(door.wait_exit(), 0);
}

}  // namespace
