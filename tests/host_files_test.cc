// The host's files as the door meets them: a drop file that is a link is
// read and never written through, a text file under a drop file's name is
// refused whole, and a time left that is no time stops the start-up.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::set_up_door_dir;

constexpr const char* help_hint =
    "Use the -HELP command line option for help, or -LOCAL for local mode.\n";

// The door with standard error into |err_dir|'s "stderr", on a socket line.
std::vector<std::string> door_argv(const ScratchDir& err_dir,
                                   std::vector<std::string> args) {
  std::vector<std::string> argv = {
      "/bin/sh",
      "-c",
      "exec \"$0\" \"$@\" 2>" + err_dir.file("stderr"),
      build_path("news/gazette"),
      "-HANDLE",
      "3"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// A DOOR.SYS that is a link to a file elsewhere (a host's own file, or one
// planted to be overwritten): the session runs on what it says, and the file
// the link names is byte for byte what it was. The sysop hears why, on
// standard error and in the log.
TEST(HostFiles, NoWriteBackThroughALinkedDropFile) {
  unset_drop_file_variables();
  ScratchDir dir, elsewhere, err_dir, logs;
  set_up_door_dir(dir, news_test::numbered_stories(2));
  unlink(dir.file("DOOR.SYS").c_str());
  std::string target = elsewhere.file("node1.sys");
  elsewhere.write("node1.sys", news_test::door_sys());
  ASSERT_EQ(symlink(target.c_str(), dir.file("DOOR.SYS").c_str()), 0);
  std::string log = logs.file("gazette.log");
  DoorProcess door(door_argv(err_dir, {"-LOG", log}), dir.path(),
                   LineKind::socket);
  ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
  ASSERT_TRUE(news_test::press(door, " ", "Select from the headlines"));
  door.send("q");
  EXPECT_EQ(door.wait_exit(), 0);
  EXPECT_EQ(elsewhere.read("node1.sys"), news_test::door_sys());
  struct stat info;
  ASSERT_EQ(lstat(dir.file("DOOR.SYS").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  std::string note = dir.file("DOOR.SYS") + " is a symbolic link (to " +
                     target +
                     "): read, not written back; the BBS's accounting of "
                     "this call is not updated";
  EXPECT_EQ(err_dir.read("stderr"), "Gazette: " + note + "\n");
  EXPECT_NE(logs.read("gazette.log").find("John Caller: " + note + "\n"),
            std::string::npos)
      << logs.read("gazette.log");
}

// Files that are not what their name says, and a time left that is no time:
// the start-up fails (exit code 10, the two lines), standard error names the
// file and what did not fit, and the file is left untouched. With -MAXTIME
// the caller gets its minutes instead.
TEST(HostFiles, DropFilesThatDoNotFitStopTheStartUp) {
  unset_drop_file_variables();
  std::string door_sys = news_test::door_sys();
  std::string no_time = door_sys;
  no_time.replace(no_time.find("\r\n60\r\n"), 6, "\r\nabc\r\n");
  std::string negative = door_sys;
  negative.replace(negative.find("\r\n60\r\n"), 6, "\r\n-5\r\n");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> args;
    std::string reason;  // after "Gazette: {dir}/DOOR.SYS: "; "" starts
  } cases[] = {
      {"five lines of text",
       "Line One Of An Unrelated File\nsecond\nthird\nfourth\nfifth\n",
       {},
       "DOOR.SYS (short form): line 2 is not the port number: not a door "
       "information file"},
      {"time left abc",
       no_time,
       {},
       "line 19 (\"abc\") is no time left (not a number, or negative); "
       "-MAXTIME n gives callers n minutes whatever the file says"},
      {"time left -5",
       negative,
       {},
       "line 19 (\"-5\") is no time left (not a number, or negative); "
       "-MAXTIME n gives callers n minutes whatever the file says"},
      {"time left abc with -MAXTIME", no_time, {"-MAXTIME", "20"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir, err_dir;
    set_up_door_dir(dir, news_test::numbered_stories(1));
    dir.write("DOOR.SYS", c.text);
    DoorProcess door(door_argv(err_dir, c.args), dir.path(), LineKind::socket);
    if (c.reason.empty()) {
      ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
      ASSERT_TRUE(news_test::press(door, " ", "Select from the headlines"));
      door.send("q");
      EXPECT_EQ(door.wait_exit(), 0);
      EXPECT_EQ(err_dir.read("stderr"),
                "Gazette: " + dir.file("DOOR.SYS") +
                    ": line 19 (\"abc\") is no time left: the caller has the "
                    "20 minutes of -MAXTIME\n");
      continue;
    }
    EXPECT_EQ(door.wait_exit(), 10);
    EXPECT_EQ(door.read_for(100), "") << "bytes on the caller's line";
    EXPECT_EQ(door.child_stdout(),
              "Gazette: Unable to read door information (drop) file.\n" +
                  std::string(help_hint));
    EXPECT_EQ(err_dir.read("stderr"),
              "Gazette: " + dir.file("DOOR.SYS") + ": " + c.reason + "\n");
    EXPECT_EQ(dir.read("DOOR.SYS"), c.text) << "the file changed";
  }
}

}  // namespace
