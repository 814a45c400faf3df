// The news door as Linux BBS hosts start it: ENiGMA's drop files with the
// caller on a cooked pty as standard input/output (-HANDLE 0), DOOR32.SYS
// beside the caller's socket, the pty's DOOR32.SYS without -HANDLE, and the
// wrapper script that starts the door in its own directory from wherever
// the host runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::door32_sys;
using news_test::numbered_stories;
using news_test::press;
using news_test::screen_shows;
using news_test::set_up_door_dir;

// The environment of a host's door: a terminal type that would make a local
// session draw with ncurses, and none of the drop-file variables.
std::vector<std::string> host_env() {
  unset_drop_file_variables();
  return {"TERM=xterm", "LC_ALL=C", "LANG=C"};
}

// The start-up failure as the caller sees it on a cooked pty, which ends
// each line with CR LF.
constexpr const char* serial_port_failure =
    "Gazette: Unable to access serial port, cannot continue.\r\n\r\n"
    "Use the -HELP command line option for help, or -LOCAL for local "
    "mode.\r\n";

// What the door's descriptors lead to, from /proc.
std::vector<std::string> open_files(pid_t pid) {
  std::vector<std::string> targets;
  std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    char target[PATH_MAX];
    ssize_t n = readlink(entry.path().c_str(), target, sizeof target - 1);
    if (n > 0) targets.emplace_back(target, std::size_t(n));
  }
  return targets;
}

TEST(EnigmaHost, DropFilesOnACookedPtyWithHandle0) {
  struct Case {
    const char* name;
    const char* file_name;
    std::string bytes;
  };
  const Case cases[] = {
      {"DOOR32.SYS 2 / -1", "DOOR32.SYS", door32_sys("2", "-1")},
      {"DOOR32.SYS 0 / 0 (newer releases)", "DOOR32.SYS",
       door32_sys("0", "0")},
      {"DOOR.SYS naming COM1:", "DOOR.SYS", news_test::door_sys()},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir door_dir, node_dir;  // the door's directory; drop/node1/
    set_up_door_dir(door_dir, numbered_stories(3));
    std::remove(door_dir.file("DOOR.SYS").c_str());
    node_dir.write(test.file_name, test.bytes);
    // ENiGMA's entry: args ["-D", "{dropFilePath}", "-HANDLE", "0"], cwd
    // the door's directory, io: stdio (a pty, cooked, echo on).
    DoorProcess door({build_path("news/gazette"), "-D",
                      node_dir.file(test.file_name), "-HANDLE", "0"},
                     door_dir.path(), LineKind::pty, host_env());

    // The caller's screen over the pty: title, a key, the menu.
    ASSERT_TRUE(screen_shows(door, "Hit any key"));
    EXPECT_NE(door.screen().row_text(23).find("Hit any key"),
              std::string::npos);
    // A remote session on the pty, no serial port: standard input and
    // output are the pty and nothing else the door holds is a tty device.
    std::vector<std::string> files = open_files(door.pid());
    for (const std::string& target : files)
      EXPECT_EQ(target.rfind("/dev/ttyS", 0), std::string::npos) << target;
    std::string pty = std::filesystem::read_symlink(
        "/proc/" + std::to_string(door.pid()) + "/fd/0");
    EXPECT_EQ(pty.rfind("/dev/pts/", 0), 0u) << pty;
    EXPECT_EQ(std::filesystem::read_symlink(
                  "/proc/" + std::to_string(door.pid()) + "/fd/1"),
              pty);

    ASSERT_TRUE(press(door, " ", "Select from the headlines"));
    // Keys in raw mode: S, then Enter (a CR the pty would otherwise have
    // turned into a line feed and held back) opens the top headline.
    ASSERT_TRUE(press(door, "s", "Headline 1"));
    ASSERT_TRUE(press(door, "\r", "Story number 1 body."));
    door.send("x");
    door.settle();
    ASSERT_TRUE(press(door, "q", "Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();
    // Never the local console: ncurses would have switched the pty to the
    // alternate screen.
    EXPECT_EQ(door.output().find("\x1b[?1049h"), std::string::npos);

    // Read in full, written back as usual: DOOR.SYS keeps its COM1: and CR
    // LF; DOOR32.SYS is left as the host wrote it.
    std::string back = node_dir.read(test.file_name);
    if (std::string(test.file_name) == "DOOR.SYS") {
      EXPECT_EQ(back.substr(0, 7), "COM1:\r\n");
      EXPECT_NE(back.find("\r\nJOHN CALLER\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(back, test.bytes);
    }
  }
}

// Hosts that hand the door the caller's socket (here descriptor 3): named on
// DOOR32.SYS line 2 (Synchronet, Mystic, EleBBS), or on the command line
// beside a DOOR32.SYS that calls the line local (WWIV on Unix).
TEST(SocketHosts, Door32SysAndTheSocket) {
  struct Case {
    const char* name;
    const char* type;
    const char* handle;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"line 2 names the socket", "2", "3", {}},
      {"line 1 says local, -HANDLE names the socket",
       "0",
       "3",
       {"-HANDLE", "3"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir door_dir, node_dir;
    set_up_door_dir(door_dir, numbered_stories(2));
    std::remove(door_dir.file("DOOR.SYS").c_str());
    node_dir.write("door32.sys", door32_sys(test.type, test.handle));
    std::vector<std::string> argv = {build_path("news/gazette"), "-D",
                                     node_dir.file("door32.sys")};
    argv.insert(argv.end(), test.args.begin(), test.args.end());
    DoorProcess door(argv, door_dir.path(), LineKind::socket, host_env());
    ASSERT_TRUE(screen_shows(door, "Hit any key")) << door.child_stdout();
    ASSERT_TRUE(press(door, " ", "Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();
  }
}

// A DOOR32.SYS whose line 2 is -1 names no line: without -HANDLE the door
// says so and ends at once, with the start-up failure's exit code.
TEST(EnigmaHost, Door32SysWithoutHandleFailsSayingWhy) {
  ScratchDir door_dir, node_dir;
  set_up_door_dir(door_dir, numbered_stories(1));
  node_dir.write("DOOR32.SYS", door32_sys("2", "-1"));
  DoorProcess door(
      {build_path("news/gazette"), "-D", node_dir.file("DOOR32.SYS")},
      door_dir.path(), LineKind::pty, host_env());
  EXPECT_EQ(door.wait_exit(), 10);
  door.read_for(100);
  EXPECT_EQ(door.output(), serial_port_failure);
  EXPECT_EQ(door.child_stdout(),  // standard error
            "Gazette: DOOR32.SYS line 2 names no usable handle; give the "
            "caller's line with -HANDLE n (0 for standard input/output)\n");
}

// ENiGMA's drop files as it writes them, on its cooked pty, with the entry
// slightly wrong (no -HANDLE 0) and right, and a $SHELL that would leave a
// marker file: the caller's ESC j (Alt-J to a console) never runs it.
class EnigmaCaller : public ::testing::Test {
 protected:
  void SetUp() override {
    set_up_door_dir(door_dir, numbered_stories(3));
    std::remove(door_dir.file("DOOR.SYS").c_str());
    shell_dir.write("marker-shell", "#!/bin/sh\ntouch \"$0.ran\"\n");
    ASSERT_EQ(chmod(shell_dir.file("marker-shell").c_str(), 0755), 0);
  }
  std::vector<std::string> env() {
    std::vector<std::string> e = host_env();
    e.push_back("SHELL=" + shell_dir.file("marker-shell"));
    return e;
  }
  bool shell_ran() const { return shell_dir.exists("marker-shell.ran"); }
  std::string enigma_door_sys() const {
    // 52 lines, "COM1:", CR LF.
    std::FILE* f =
        std::fopen(source_path("tests/fixtures/drop/door_52.sys").c_str(), "rb");
    std::string bytes;
    for (int c; f && (c = std::fgetc(f)) != EOF;) bytes += char(c);
    if (f) std::fclose(f);
    return bytes;
  }
  ScratchDir door_dir, node_dir, shell_dir;
};

// DOOR.SYS "COM1:" without -HANDLE: the door would open /dev/ttyS0 and take
// the caller's pty for the sysop's console. It does not start.
TEST_F(EnigmaCaller, DoorSysWithoutHandleFailsAtStartUp) {
  node_dir.write("DOOR.SYS", enigma_door_sys());
  DoorProcess door({build_path("news/gazette"), "-D", node_dir.file("DOOR.SYS")},
                   door_dir.path(), LineKind::pty, env());
  EXPECT_EQ(door.wait_exit(), 10);
  door.read_for(100);
  EXPECT_EQ(door.output(), serial_port_failure);
  EXPECT_EQ(door.child_stdout(),
            "Gazette: the drop file names the serial port COM1 (/dev/ttyS0), "
            "but standard input/output is a terminal: not opened. A host that "
            "runs the door on a pty needs -HANDLE 0; for a real serial line "
            "give -P 0\n");
  EXPECT_EQ(node_dir.read("DOOR.SYS"), enigma_door_sys()) << "not written back";
  EXPECT_FALSE(shell_ran());
}

// DOOR32.SYS "0" / "0" (newer releases) without -HANDLE is a local session,
// as specified: the caller's pty is the console and the caller holds the
// sysop's keys. Alt-J still starts nothing without -ALLOWSHELL.
TEST_F(EnigmaCaller, LocalDoor32SysWithoutHandleStartsNoShell) {
  node_dir.write("DOOR32.SYS", door32_sys("0", "0"));
  DoorProcess door(
      {build_path("news/gazette"), "-D", node_dir.file("DOOR32.SYS")},
      door_dir.path(), LineKind::pty, env());
  ASSERT_TRUE(screen_shows(door, "Hit any key"));
  ASSERT_TRUE(press(door, " ", "Select from the headlines"));
  ASSERT_TRUE(press(door, "\x1bj", "Shell off: -ALLOWSHELL"));
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();
  EXPECT_FALSE(shell_ran());
}

// The entry as the README gives it (-HANDLE 0): the pty is the caller's
// line, and Alt-J, Alt-H, Alt-L and Alt-D as a terminal sends them are the
// caller's keys: no shell, no hang-up, no lock-out, no return to the BBS.
TEST_F(EnigmaCaller, WithHandle0SysopKeysAreTheCallersKeys) {
  for (const char* name : {"DOOR.SYS", "DOOR32.SYS"}) {
    SCOPED_TRACE(name);
    std::string bytes = std::string(name) == "DOOR.SYS"
                            ? enigma_door_sys()
                            : door32_sys("0", "0");
    node_dir.write(name, bytes);
    DoorProcess door({build_path("news/gazette"), "-D", node_dir.file(name),
                      "-HANDLE", "0"},
                     door_dir.path(), LineKind::pty, env());
    ASSERT_TRUE(screen_shows(door, "Hit any key"));
    ASSERT_TRUE(press(door, " ", "Select from the headlines"));
    for (const char* key : {"\x1bj", "\x1bh", "\x1bl", "\x1b" "d"}) {
      door.send(key);
      door.settle();
    }
    // The session goes on: the headline list.
    ASSERT_TRUE(press(door, "s", "Headline 1"));
    ASSERT_TRUE(press(door, "q", "Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();
    EXPECT_FALSE(shell_ran());
    if (std::string(name) == "DOOR.SYS") {
      std::vector<std::string> lines = text_lines(node_dir.read(name));
      ASSERT_EQ(lines.size(), 52u);
      EXPECT_EQ(lines[0], "COM1:");
      EXPECT_EQ(lines[14], "50") << "security level kept: no lock-out";
    }
    std::remove(node_dir.file(name).c_str());
  }
}

// scripts/gazette-door, copied beside the door, starts it in its own
// directory whatever directory the host runs it from, also when the host's
// entry names a symbolic link to it, and when the door's directory holds a
// link to the installed script (as the README links gazette itself).
TEST(DoorWrapper, StartsTheDoorInItsOwnDirectory) {
  enum class Way { script, link_elsewhere, link_to_installed };
  for (Way way : {Way::script, Way::link_elsewhere, Way::link_to_installed}) {
    SCOPED_TRACE(way == Way::script           ? "the script itself"
                 : way == Way::link_elsewhere ? "through a link"
                                              : "a link to the installed one");
    ScratchDir door_dir, elsewhere, installed;
    set_up_door_dir(door_dir, numbered_stories(2));
    ScratchDir& script_dir =
        way == Way::link_to_installed ? installed : door_dir;
    script_dir.write("gazette-door",
                     news_test::read_file(source_path("scripts/gazette-door")));
    ASSERT_EQ(chmod(script_dir.file("gazette-door").c_str(), 0755), 0);
    ASSERT_EQ(symlink(build_path("news/gazette").c_str(),
                      door_dir.file("gazette").c_str()),
              0);
    std::string launcher = door_dir.file("gazette-door");
    if (way == Way::link_elsewhere) {
      ASSERT_EQ(symlink(launcher.c_str(), elsewhere.file("news").c_str()), 0);
      launcher = elsewhere.file("news");
    }
    if (way == Way::link_to_installed) {
      ASSERT_EQ(
          symlink(installed.file("gazette-door").c_str(), launcher.c_str()), 0);
    }
    // The drop file lies elsewhere too; the title and news are found in the
    // door's directory.
    elsewhere.write("DOOR.SYS", news_test::door_sys());
    std::remove(door_dir.file("DOOR.SYS").c_str());
    DoorProcess door({launcher, "-D", elsewhere.file("DOOR.SYS"), "-HANDLE", "3"},
                     elsewhere.path(), LineKind::socket, host_env());
    ASSERT_TRUE(screen_shows(door, "Hit any key"));
    EXPECT_TRUE(door.screen().row_text(4).find("\xDB\xDB\xDB\xDB") !=
                std::string::npos)
        << "the title screen from the door's directory";
    ASSERT_TRUE(press(door, " ", "Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0) << door.child_stdout();
  }
}

}  // namespace
