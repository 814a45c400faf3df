// A real terminal for tests of programs at a console or behind a caller's
// terminal program: a tmux pane, typed into with send-keys and read back
// with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/testlib/testlib.h"

TmuxPane::TmuxPane(const std::string& command) {
  // The process id tells apart test programs running at once, the counter the panes within one
  // program. Together they give each pane its own server name.
  static std::atomic<int> count{0};
  tmux_ = "LANG=C.UTF-8 LC_ALL=C.UTF-8 tmux -u -f /dev/null -L gazette-" +
          std::to_string(getpid()) + "-" + std::to_string(count++) + " ";
  // Quoting makes the command and its sleep one argument of new-session. The sleep keeps the pane
  // open for up to ten minutes after the command ends.
  run_command(tmux_ + "new-session -d -x 80 -y 25 " +
              shell_quoted(command + "; sleep 600"));
}

TmuxPane::~TmuxPane() { run_command(tmux_ + "kill-server 2>/dev/null"); }

std::string TmuxPane::text() { return run_command(tmux_ + "capture-pane -p"); }

// |names| goes to the shell unquoted, so "abc Enter" arrives as two keys arguments. Text with
// blanks or shell characters has to be quoted by the caller.
void TmuxPane::keys(const std::string& names) {
  run_command(tmux_ + "send-keys " + names);
}

bool TmuxPane::shows(const std::string& text) {
  return this->text().find(text) != std::string::npos;
}

bool TmuxPane::wait(const std::function<bool(const std::string&)>& done,
                    const std::string& what, int timeout_ms) {
  auto end = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string now = text();
    // The condition is tested before the deadline, so the pane is looked at once even with a
    // time-out of 0, and a failure prints the same text that |done| refused.
    if (done(now)) return true;
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << what << "; the pane shows:\n" << now;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

bool TmuxPane::wait_text(const std::string& text) {
  return wait(
      [&](const std::string& p) { return p.find(text) != std::string::npos; },
      "never showed \"" + text + "\"");
}

bool TmuxPane::wait_gone(const std::string& text) {
  return wait(
      [&](const std::string& p) { return p.find(text) == std::string::npos; },
      "\"" + text + "\" stayed");
}

// A change starts the quiet period anew, but the ten-second end stays fixed. A pane that never
// rests makes this return without a failure.
void TmuxPane::settle(int quiet_ms) {
  std::string last = text();
  auto quiet_since = std::chrono::steady_clock::now();
  auto end = quiet_since + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::string now = text();
    if (now != last) {
      last = now;
      quiet_since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - quiet_since >
               std::chrono::milliseconds(quiet_ms)) {
      return;
    }
  }
}
