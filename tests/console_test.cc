// The kit's local console in a real terminal: kit_demo -L inside tmux, read
// back with capture-pane. Window, glyphs and colours appear, local keys become
// PC key events, sysop keys are kept from the program, a small terminal does
// not break it, and the terminal's modes come back at exit. Also, over a
// socket line, the caller's bytes never act as sysop keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/testlib/testlib.h"

namespace {

void pause_ms(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// kit_demo -L in a detached tmux session of its own server. The pane's shell
// records the terminal modes before and after, and the exit status.
class DemoPane {
 public:
  DemoPane(int columns, int rows) {
    static int count = 0;
    socket_ = "gazette-console-" + std::to_string(getpid()) + "-" +
              std::to_string(++count);
    std::string demo = build_path("tests/kit_demo");
    std::string script = "cd " + shell_quoted(dir_.path()) +
                         " && stty -g > before; " + shell_quoted(demo) +
                         " -L; status=$?; stty -g > after; echo $status > rc;"
                         " sleep 600";  // rc last: it tells that both are there
    run_command(tmux() + " -f /dev/null new-session -d -x " +
                std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                shell_quoted(script));
  }
  ~DemoPane() { run_command(tmux() + " kill-server 2>/dev/null"); }

  void keys(const std::string& names) {
    run_command(tmux() + " send-keys -t 0 " + names);
  }
  void resize(int columns, int rows) {
    run_command(tmux() + " resize-window -t 0 -x " + std::to_string(columns) +
                " -y " + std::to_string(rows));
  }
  std::vector<std::string> lines(bool colours = false) {
    std::string text =
        run_command(tmux() + " capture-pane -p -t 0" + (colours ? " -e" : ""));
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return out;
  }
  // Row |row| (1-based) of the pane, "" past its end.
  std::string row(int row) {
    std::vector<std::string> all = lines();
    return row >= 1 && row <= int(all.size()) ? all[row - 1] : "";
  }
  std::string text() {
    std::string all;
    for (const std::string& line : lines()) all += line + "\n";
    return all;
  }
  bool wait_for(const std::string& needle, int timeout_ms = 20000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (text().find(needle) != std::string::npos) return true;
      pause_ms(50);
    }
    return false;
  }
  bool wait_row(int row_number, const std::string& needle,
                int timeout_ms = 20000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      if (row(row_number).find(needle) != std::string::npos) return true;
      pause_ms(50);
    }
    return false;
  }
  // The demo's exit status, or -1 when it has not ended in time.
  int exit_status(int timeout_ms = 30000) {
    for (int waited = 0; waited < timeout_ms; waited += 50) {
      std::string rc = dir_.read("rc");
      if (!rc.empty() && rc.back() == '\n') return std::stoi(rc);
      pause_ms(50);
    }
    return -1;
  }
  std::string modes_before() const { return dir_.read("before"); }
  std::string modes_after() const { return dir_.read("after"); }

 private:
  std::string tmux() const {
    return "LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -L " + socket_;
  }
  ScratchDir dir_;
  std::string socket_;
};

// The demo's window: frame rows 3-20, events scroll up into row 19.
constexpr int event_row = 19;

TEST(LocalConsole, WindowGlyphsAndColours) {
  DemoPane pane(80, 25);
  ASSERT_TRUE(pane.wait_for("Kit demo:")) << pane.text();
  EXPECT_EQ(pane.row(3).rfind("    ┌──", 0), 0u) << pane.row(3);  // CP437
  EXPECT_NE(pane.row(3).find("┐"), std::string::npos);
  EXPECT_NE(pane.row(20).find("└"), std::string::npos);
  EXPECT_NE(pane.row(25).find("Time left: 60"), std::string::npos)
      << "status line:\n" << pane.text();
  std::vector<std::string> coloured = pane.lines(true);
  ASSERT_GE(coloured.size(), 4u);
  // Bright yellow on blue: bold, yellow, blue background.
  EXPECT_NE(coloured[3].find("\x1b[1m\x1b[33mKit demo"), std::string::npos)
      << coloured[3];
  EXPECT_NE(coloured[3].find("44m"), std::string::npos);
  pane.keys("q");
  EXPECT_EQ(pane.exit_status(), 0);
}

TEST(LocalConsole, KeysArriveAsPcKeyEvents) {
  DemoPane pane(80, 25);
  ASSERT_TRUE(pane.wait_for("Kit demo:")) << pane.text();
  struct KeyCase {
    const char* tmux_key;
    const char* event;
  };
  const KeyCase cases[] = {
      {"Left", "type=1 remote=0 code=4B"},  {"Right", "type=1 remote=0 code=4D"},
      {"NPage", "type=1 remote=0 code=51"}, {"PPage", "type=1 remote=0 code=49"},
      {"Home", "type=1 remote=0 code=47"},  {"End", "type=1 remote=0 code=4F"},
      {"IC", "type=1 remote=0 code=52"},    {"DC", "type=1 remote=0 code=53"},
      {"F2", "type=1 remote=0 code=3C"},    {"F8", "type=1 remote=0 code=42"},
      {"Enter", "type=0 remote=0 code=0D"}, {"a", "type=0 remote=0 code=61"},
      {"M-x", "type=1 remote=0 code=2D"},   // Alt-X: no sysop key
      {"Escape", "type=0 remote=0 code=1B"},
  };
  for (const KeyCase& c : cases) {
    pane.keys(c.tmux_key);
    EXPECT_TRUE(pane.wait_row(event_row, c.event, 3000))
        << c.tmux_key << "\n" << pane.text();
    // Mark the row so the next key's event is told from this one.
    pane.keys("z");
    ASSERT_TRUE(pane.wait_row(event_row, "code=7A", 3000)) << pane.text();
  }
}

TEST(LocalConsole, SysopKeysNeverReachTheProgram) {
  DemoPane pane(80, 25);
  ASSERT_TRUE(pane.wait_for("Kit demo:")) << pane.text();
  // Up and Down change the caller's time; Alt-N flips sysop-next. None of
  // them shows as an event.
  pane.keys("Up Up Down M-n a");
  ASSERT_TRUE(pane.wait_row(event_row, "code=61")) << pane.text();
  EXPECT_EQ(pane.row(event_row - 1).find("code="), std::string::npos)
      << pane.text();
  EXPECT_TRUE(pane.wait_row(25, "Time left: 61")) << pane.text();
  // Alt-D returns the caller to the BBS: exit code 5.
  pane.keys("M-d");
  EXPECT_EQ(pane.exit_status(), 5);
  EXPECT_FALSE(pane.modes_before().empty());
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
  EXPECT_FALSE(pane.wait_for("Kit demo", 200)) << "screen left behind:\n"
                                                << pane.text();
}

TEST(LocalConsole, SmallTerminalShowsWhatFits) {
  DemoPane pane(40, 12);
  ASSERT_TRUE(pane.wait_for("Kit demo:")) << pane.text();
  EXPECT_EQ(pane.row(3).find("┐"), std::string::npos);  // cut at column 40
  pane.keys("a");
  pane.resize(80, 25);
  EXPECT_TRUE(pane.wait_row(3, "┐")) << pane.text();
  EXPECT_TRUE(pane.wait_row(event_row, "code=61")) << pane.text();
  pane.keys("q");
  EXPECT_EQ(pane.exit_status(), 0);
  EXPECT_EQ(pane.modes_after(), pane.modes_before());
}

// A caller's terminal can send the bytes of any key; none of them may act as
// the sysop's keys, which come only from the local console.
TEST(KitDemoLine, CallerBytesAreNeverSysopKeys) {
  ScratchDir dir;
  DoorProcess demo({build_path("tests/kit_demo"), "-B", "38400", "-P", "1",
                    "-HANDLE", "3"},
                   dir.path(), LineKind::socket);
  ASSERT_TRUE(demo.wait_for("Kit demo")) << demo.output();
  demo.send("\x1b[A");  // the caller's Up arrow: an event, not more time
  ASSERT_TRUE(demo.wait_for("type=1 remote=1 code=48")) << demo.output();
  // ESC d / ESC h (a terminal's Alt-D, Alt-H) and the 0-prefixed scan codes
  // of Alt-D and Alt-J are ordinary input for the program.
  demo.send(std::string("\x1b" "d" "\x1b" "h" "\0\x20" "\0\x24", 8));
  ASSERT_TRUE(demo.wait_for("type=1 remote=1 code=24")) << demo.output();
  demo.send("q");
  EXPECT_EQ(demo.wait_exit(), 0);
}

}  // namespace
