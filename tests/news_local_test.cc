// The door in local mode (-L) at a real terminal: tmux runs it, types the
// sysop's keys and the pane is read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "tests/news_support.h"

namespace {

using news_test::set_up_door_dir;

// One tmux server of its own, running the door in |dir|.
class LocalDoor {
 public:
  explicit LocalDoor(const ScratchDir& dir)
      // A UTF-8 terminal whatever the caller's locale, and no user config.
      : tmux_("LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -f /dev/null -L gazette-news-" +
              std::to_string(getpid()) + " "),
        dir_(dir) {
    std::string command = "cd '" + dir.path() + "' && SHELL=/bin/sh '" + build_path("news/gazette") +
                          "' -L; echo $? > '" + dir.file("exit-code") + "'; sleep 30";
    run_command(tmux_ + "new-session -d -x 80 -y 25 \"" + command + "\"");
  }
  ~LocalDoor() { run_command(tmux_ + "kill-server 2>/dev/null"); }
  std::string pane() { return run_command(tmux_ + "capture-pane -p"); }
  void keys(const std::string& keys) {
    run_command(tmux_ + "send-keys " + keys);
  }
  bool wait(const std::function<bool(const std::string&)>& done, int timeout_ms = 20000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
      std::string p = pane();
      if (done(p)) return true;
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "pane:\n" << p;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }
  bool wait_text(const std::string& text) {
    return wait([&](const std::string& p) { return p.find(text) != std::string::npos; });
  }
  bool wait_gone(const std::string& text) {
    return wait([&](const std::string& p) { return p.find(text) == std::string::npos; });
  }
  // The exit code the shell recorded, or "" while the door runs.
  std::string exit_code(int timeout_ms = 20000) {
    std::string code;
    wait([&](const std::string&) { return !(code = dir_.read("exit-code")).empty(); },
         timeout_ms);
    return code.substr(0, code.find('\n'));
  }

 private:
  std::string tmux_;
  const ScratchDir& dir_;
};

TEST(NewsLocal, SysopReadsTheNewsAtTheConsole) {
  ScratchDir dir;
  set_up_door_dir(dir, {{"Local story one", "Day~The first local story.~"},
                        {"Local story two", "Day~The second local story.~"}});
  std::remove(dir.file("DOOR.SYS").c_str());  // a local session needs none
  LocalDoor door(dir);
  ASSERT_TRUE(door.wait_text("Hit any key"));
  EXPECT_NE(door.pane().find("\u2588\u2588\u2588\u2588"), std::string::npos);  // CP437 blocks
  door.keys("x");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  ASSERT_TRUE(door.wait_text("Time left"));  // the status line is on

  // A chat saves and clears the screen; its end puts the screen back.
  door.keys("M-c");
  ASSERT_TRUE(door.wait_gone("Select from the headlines"));
  door.keys("Escape");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));

  // A shell saves the screen without clearing it and puts it back after.
  door.keys("M-j");
  ASSERT_TRUE(door.wait_text("Type EXIT to return to the door."));
  door.keys("'echo SHELL-RAN-$((6*7))' Enter");
  ASSERT_TRUE(door.wait_text("SHELL-RAN-42"));
  door.keys("exit Enter");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  ASSERT_TRUE(door.wait_gone("SHELL-RAN-42"));

  // Local PgUp at the menu is read as "I": the instructions.
  door.keys("PPage");
  ASSERT_TRUE(door.wait_text("how to read the news"));
  door.keys("x");
  ASSERT_TRUE(door.wait_gone("how to read the news"));

  // In the browser the local Down arrow is the sysop's (a minute less for the
  // caller) and never moves the marker; "d" does.
  door.keys("s");
  ASSERT_TRUE(door.wait_text("->Local story two"));
  door.keys("Down");
  ASSERT_TRUE(door.wait_text("Time left: 59 min"));
  EXPECT_NE(door.pane().find("->Local story two"), std::string::npos);
  door.keys("d");
  ASSERT_TRUE(door.wait_text("->Local story one"));
  door.keys("Enter");
  ASSERT_TRUE(door.wait_text("The first local story."));
  door.keys("x");
  ASSERT_TRUE(door.wait_gone("The first local story."));
  door.keys("q");
  ASSERT_TRUE(door.wait_gone("Movement Keys"));
  // Local PgDn at the menu is read as "Q": quit.
  door.keys("NPage");
  EXPECT_EQ(door.exit_code(), "0");
  EXPECT_TRUE(news_test::working_files(dir).empty());
}

}  // namespace
