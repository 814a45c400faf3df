// The door in local mode (-L) at a real terminal: tmux runs it, types the
// sysop's keys and the pane is read back.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/news_support.h"

namespace {

using news_test::set_up_door_dir;

// The door in local mode in |dir|, as a sysop starts it from a shell; the
// shell records its exit code in the file exit-code.
std::string local_door(const ScratchDir& dir,
                       const std::string& args = "-L -ALLOWSHELL",
                       const std::string& shell = "/bin/sh") {
  return "cd " + shell_quoted(dir.path()) + " && SHELL=" +
         shell_quoted(shell) + " " + shell_quoted(build_path("news/gazette")) +
         " " + args + "; echo $? > " + shell_quoted(dir.file("exit-code"));
}

// The exit code the shell recorded, or "" while the door runs.
std::string exit_code(TmuxPane& pane, const ScratchDir& dir) {
  std::string code;
  pane.wait(
      [&](const std::string&) {
        return !(code = dir.read("exit-code")).empty();
      },
      "the door has not ended");
  return code.substr(0, code.find('\n'));
}

TEST(NewsLocal, SysopReadsTheNewsAtTheConsole) {
  ScratchDir dir;
  set_up_door_dir(dir, {{"Local story one", "Day~The first local story.~"},
                        {"Local story two", "Day~The second local story.~"}});
  std::remove(dir.file("DOOR.SYS").c_str());  // a local session needs none
  TmuxPane door(local_door(dir));
  ASSERT_TRUE(door.wait_text("Hit any key"));
  EXPECT_NE(door.text().find("\u2588\u2588\u2588\u2588"), std::string::npos);  // CP437 blocks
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
  EXPECT_NE(door.text().find("->Local story two"), std::string::npos);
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
  EXPECT_EQ(exit_code(door, dir), "0");
  EXPECT_TRUE(news_test::working_files(dir).empty());
}

// The status line names the caller, and where from only when that is known.
TEST(NewsLocal, StatusLineSaysWhereTheCallerIsFromOnlyWhenKnown) {
  // A DOOR.SYS for a session at the console (COM0:) from |location|.
  auto com0_from = [](const std::string& location) {
    std::string text = news_test::door_sys();
    text.replace(text.find("COM1:"), 5, "COM0:");
    text.replace(text.find("Springfield"), 11, location);
    return text;
  };
  struct Case {
    const char* args;
    std::string door_sys;  // "" for none
    std::string shown;     // row 24 before "Node 1", blanks trimmed
  };
  const Case cases[] = {
      {"", com0_from("Springfield"), " John Caller of Springfield"},
      {"", com0_from(""), " John Caller"},
      {"-L", "", " Sysop"},
      {"-L -BBSNAME Mybbs", "", " Sysop of Mybbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + (c.door_sys.empty() ? "" : " DOOR.SYS"));
    ScratchDir dir;
    set_up_door_dir(dir, {{"Local story", "Day~A local story.~"}});
    if (c.door_sys.empty())
      std::remove(dir.file("DOOR.SYS").c_str());
    else
      dir.write("DOOR.SYS", c.door_sys);
    TmuxPane door(local_door(dir, c.args));
    ASSERT_TRUE(door.wait_text("Hit any key"));
    door.keys("x");
    std::string row;
    ASSERT_TRUE(door.wait(
        [&](const std::string& text) {
          std::vector<std::string> rows = text_lines(text);
          row = rows.size() >= 24 ? rows[23] : "";
          return row.find("Node 1") != std::string::npos;
        },
        "the status line"));
    row.erase(row.find("Node 1"));
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.shown);
    door.keys("q");
    EXPECT_EQ(exit_code(door, dir), "0");
  }
}

TEST(NewsLocal, InstructionsWithLfLineEndsAtTheConsole) {
  // The console draws the page from the same bytes as the caller gets: an
  // instructions file with LF line ends starts each line in column 1.
  ScratchDir dir;
  set_up_door_dir(dir, {{"Local story", "Day~A local story.~"}});
  std::remove(dir.file("DOOR.SYS").c_str());
  const std::vector<std::string> lines = {
      "`bright yellow on blue`First line", "", " Second line, after a blank",
      "Third line", "   Fourth line"};
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  dir.write("instruct.txt", text);
  TmuxPane door(local_door(dir));
  ASSERT_TRUE(door.wait_text("Hit any key"));
  door.keys("x");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.keys("i");
  ASSERT_TRUE(door.wait_text("Fourth line"));
  std::vector<std::string> rows = text_lines(door.text());
  ASSERT_GE(rows.size(), 6u);
  // The first line starts in column 2, beside the frame's left edge.
  EXPECT_EQ(rows[1].substr(0, 13), "\u2502First line") << door.text();
  for (size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(rows[i + 1].substr(0, lines[i].size()), lines[i])
        << "row " << i + 2 << ":\n" << door.text();
  door.keys("x");
  ASSERT_TRUE(door.wait_gone("Fourth line"));
  door.keys("q");
  EXPECT_EQ(exit_code(door, dir), "0");
}

// The sysop's shell runs only when the command line says -ALLOWSHELL: the
// same Alt-J at the same console, with a $SHELL that leaves a marker file.
TEST(NewsLocal, AltJRunsTheShellOnlyWithAllowShell) {
  ScratchDir dir;
  set_up_door_dir(dir, {{"Local story", "Day~A local story.~"}});
  std::remove(dir.file("DOOR.SYS").c_str());
  ScratchDir shell_dir;
  const std::string shell = shell_dir.file("marker-shell");
  shell_dir.write("marker-shell",
                  "#!/bin/sh\ntouch \"$0.ran\"\n");
  ASSERT_EQ(std::system(("chmod 755 " + shell_quoted(shell)).c_str()), 0);

  for (const char* options : {"", "-ALLOWSHELL"}) {
    SCOPED_TRACE(*options ? options : "no -ALLOWSHELL");
    std::remove(dir.file("exit-code").c_str());
    TmuxPane door(local_door(dir, std::string("-L ") + options, shell));
    ASSERT_TRUE(door.wait_text("Hit any key"));
    door.keys("x");
    ASSERT_TRUE(door.wait_text("Select from the headlines"));
    door.keys("M-j");
    if (*options) {
      door.wait([&](const std::string&) {
        return shell_dir.exists("marker-shell.ran");
      }, "the shell never ran");
      ASSERT_TRUE(door.wait_text("Select from the headlines"));
    } else {
      ASSERT_TRUE(door.wait_text("Shell off: -ALLOWSHELL"));
      EXPECT_FALSE(shell_dir.exists("marker-shell.ran"));
    }
    door.keys("q");
    EXPECT_EQ(exit_code(door, dir), "0");
  }
}

}  // namespace
