// gazette -LOG FILE: the lines a session appends (start, each article, each
// error window, the end with its reason, minutes and exit code), several
// nodes on one log with every line whole, and logs that cannot be opened or
// written, which never stop a session.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::Story;
using news_test::set_up_door_dir;

// "YYYY-MM-DD HH:MM:SS node N NAME: " and the event.
const std::regex log_line(
    R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) node (\d+) ([^:]+): (.*))");

struct Event {
  int node;
  std::string name;
  std::string text;
};

// The events of |log|; a line that is not a whole event line fails.
std::vector<Event> events(const std::string& log) {
  std::vector<Event> found;
  EXPECT_TRUE(log.empty() || log.back() == '\n') << "the last line is cut";
  for (const std::string& line : text_lines(log)) {
    std::smatch m;
    if (!std::regex_match(line, m, log_line)) {
      ADD_FAILURE() << "not a log line: \"" << line << "\"";
      continue;
    }
    found.push_back({std::stoi(m[2]), m[3], m[4]});
  }
  return found;
}

std::vector<std::string> texts(const std::vector<Event>& list) {
  std::vector<std::string> out;
  for (const Event& e : list) out.push_back(e.text);
  return out;
}

// One story: its headline the list and random reading both show.
std::vector<Story> one_story() { return {{"The only story", "Day~Its body.~"}}; }

TEST(Log, ASessionThatOpensArticlesAndQuits) {
  unset_drop_file_variables();
  ScratchDir dir, logs;
  set_up_door_dir(dir, {{"Second story", "Day~Two.~"}, {"First story", "Day~One.~"}});
  unlink(dir.file("instruct.txt").c_str());  // the I key's error window
  std::string log = logs.file("gazette.log");
  Door door(dir, LineKind::socket, {"-LOG", log});
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  door.settle();
  door.send("\r");  // the first headline
  ASSERT_TRUE(door.wait_text("One."));
  door.send(" ");
  door.settle();
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  door.send("r");  // random reading: one article, then q
  ASSERT_TRUE(door.wait([&] {
    std::string s = door.screen().text();
    return s.find("One.") != std::string::npos || s.find("Two.") != std::string::npos;
  }));
  door.settle();
  door.send("q");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  door.send("i");
  ASSERT_TRUE(door.wait_text("Cannot open the instruction file!"));
  door.send(" ");
  door.settle();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);

  std::vector<Event> list = events(logs.read("gazette.log"));
  ASSERT_EQ(list.size(), 5u) << logs.read("gazette.log");
  for (const Event& e : list) {
    EXPECT_EQ(e.node, 1);
    EXPECT_EQ(e.name, "John Caller");
  }
  EXPECT_EQ(list[0].text, "start: drop file " + dir.file("DOOR.SYS") +
                              " (DOOR.SYS long form), line socket on descriptor "
                              "3, dialect ANSI, charset cp437");
  EXPECT_EQ(list[1].text, "article: First story");
  EXPECT_TRUE(list[2].text == "article (random reading): First story" ||
              list[2].text == "article (random reading): Second story")
      << list[2].text;
  EXPECT_EQ(list[3].text,
            "error window: File error: Cannot open the instruction file!");
  EXPECT_EQ(list[4].text, "end: quit, 0 minutes, exit code 0");
}

// Every way a session ends names its reason and its exit code.
TEST(Log, EndsNameTheirReason) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  unset_drop_file_variables();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(DoorProcess&)> end;
    int exit_code;
    std::string last;
  };
  const Case cases[] = {
      {"carrier lost", {}, [](DoorProcess& d) { d.close_line(); }, 1,
       "end: carrier lost, 0 minutes, exit code 1"},
      {"time used up", {"-MAXTIME", "1"}, [](DoorProcess&) {}, 3,
       "end: time used up, 1 minute, exit code 3"},
      {"SIGTERM from the BBS", {}, [](DoorProcess& d) { d.signal(SIGTERM); }, 5,
       "end: SIGTERM, 0 minutes, exit code 5"},
      {"a fatal error window", {}, [](DoorProcess& d) {
         // The data file is gone: the title's key brings the error window.
         d.send(" ");
         ASSERT_TRUE(d.wait_for("Cannot open data file Gazette.dat"));
         d.send(" ");
       }, 2, "end: ended by the program, 0 minutes, exit code 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir, logs;
    set_up_door_dir(dir, one_story());
    if (c.exit_code == 2) unlink(dir.file("gazette.dat").c_str());
    std::vector<std::string> argv = {build_path("news/gazette"), "-HANDLE", "3",
                                     "-LOG", logs.file("x.log")};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The session's minutes pass a hundred times faster (test builds only).
    DoorProcess door(argv, dir.path(), LineKind::socket,
                     {"TERM=xterm", "GAZETTE_TEST_CLOCK_SCALE=100"});
    ASSERT_TRUE(door.wait_for("Hit any key"));
    c.end(door);
    EXPECT_EQ(door.wait_exit(), c.exit_code);
    std::vector<std::string> lines = texts(events(logs.read("x.log")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.last);
    if (c.exit_code == 2) {
      EXPECT_EQ(lines[lines.size() - 2],
                "error window: File error: Cannot open data file Gazette.dat");
    }
  }
}

// Four nodes at once on one log, each reading articles at random as fast as
// it can: every line whole, every node's lines all there.
TEST(Log, FourSessionsShareOneLog) {
  unset_drop_file_variables();
  ScratchDir logs;
  std::string log = logs.file("shared.log");
  constexpr int nodes = 4;
  constexpr int articles = 100;
  std::vector<Story> stories;
  for (int i = 1; i <= 5; ++i)
    stories.push_back({"A headline long enough to make a long log line, number " +
                           std::to_string(i) + std::string(20, 'x'),
                       "Day~Body " + std::to_string(i) + ".~"});
  std::vector<std::unique_ptr<ScratchDir>> dirs;
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int n = 1; n <= nodes; ++n) {
    dirs.push_back(std::make_unique<ScratchDir>());
    set_up_door_dir(*dirs.back(), stories);
    std::string drop = news_test::door_sys();  // its line 4 is the node
    drop.replace(drop.find("8\r\n1\r\n"), 6, "8\r\n" + std::to_string(n) + "\r\n");
    dirs.back()->write("DOOR.SYS", drop);
    doors.push_back(std::make_unique<DoorProcess>(
        std::vector<std::string>{build_path("news/gazette"), "-HANDLE", "3",
                                 "-LOG", log},
        dirs.back()->path(), LineKind::socket,
        std::vector<std::string>{"TERM=xterm"}));
  }
  for (auto& door : doors) ASSERT_TRUE(door->wait_for("Hit any key"));
  for (auto& door : doors) door->send(" ");
  for (auto& door : doors) ASSERT_TRUE(door->wait_for("Select from the headlines"));
  // Random reading: "r", then each key another article; all nodes at once.
  std::string keys = "r" + std::string(articles - 1, 'x') + "qq";
  for (auto& door : doors) door->send(keys);
  for (auto& door : doors) EXPECT_EQ(door->wait_exit(), 0);

  std::vector<Event> list = events(logs.read("shared.log"));
  for (int n = 1; n <= nodes; ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    std::vector<std::string> own;
    for (const Event& e : list)
      if (e.node == n) own.push_back(e.text);
    ASSERT_EQ(own.size(), std::size_t(articles + 2));
    EXPECT_TRUE(own.front().starts_with("start: "));
    for (int i = 1; i <= articles; ++i)
      EXPECT_TRUE(own[std::size_t(i)].starts_with(
          "article (random reading): A headline long enough"))
          << own[std::size_t(i)];
    EXPECT_EQ(own.back(), "end: quit, 0 minutes, exit code 0");
  }
}

// A log the door cannot open (a directory its user may not write) or write
// (a full disk, /dev/full) leaves the session as it was, with one line on
// standard error.
TEST(Log, ALogThatCannotBeWrittenNeverStopsTheSession) {
  unset_drop_file_variables();
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  constexpr int other_user = 12348;
  ScratchDir programs;
  chmod(programs.path().c_str(), 0755);
  std::filesystem::copy_file(build_path("news/gazette"), programs.file("gazette"));
  ScratchDir logs;
  chmod(logs.path().c_str(), 0755);  // root's: the other user may not write
  struct Case {
    const char* name;
    std::string log;
    std::string err;
  };
  const Case cases[] = {
      {"a directory the door's user cannot write", logs.file("x.log"),
       "Gazette: cannot open the log " + logs.file("x.log") +
           ": Permission denied; the session goes on without it\n"},
      {"a disk that is full", "/dev/full",
       "Gazette: cannot write the log /dev/full: No space left on device; the "
       "session goes on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, one_story());
    chown(dir.path().c_str(), other_user, other_user);
    for (const std::string& name : dir.list())
      chown(dir.file(name).c_str(), other_user, other_user);
    std::string id = std::to_string(other_user);
    DoorProcess door({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id,
                      "--clear-groups", programs.file("gazette"), "-HANDLE", "3",
                      "-LOG", c.log},
                     dir.path(), LineKind::socket, {"TERM=xterm"});
    ASSERT_TRUE(door.wait_for("Hit any key"));
    door.send(" ");
    ASSERT_TRUE(door.wait_for("Select from the headlines"));
    door.send("r");
    ASSERT_TRUE(door.wait_for("Its body."));
    door.send("qq");
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.child_stdout(), c.err);
    EXPECT_FALSE(logs.exists("x.log"));
  }
}

}  // namespace
