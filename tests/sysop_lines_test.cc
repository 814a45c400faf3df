// Where the sysop's lines go when standard error is the caller's line (a
// host that runs doors on a pty and hands the door that pty as standard
// input, output and error, as ENiGMA½ does): into the -LOG, never onto the
// caller's screen.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::set_up_door_dir;

// Notes the sysop gets from one session: an unknown option (at the start),
// two spellings of the title screen and a drop file that is a link (at the
// end). On the pty of -HANDLE 0 with standard error on it too, the caller's
// bytes hold none of them; the log holds each. Without -LOG they go to
// syslog, and still not to the caller.
TEST(SysopLines, NoneOnTheCallersPty) {
  unset_drop_file_variables();
  for (bool with_log : {true, false}) {
    SCOPED_TRACE(with_log ? "with -LOG" : "without -LOG");
    ScratchDir dir, elsewhere, logs;
    set_up_door_dir(dir, news_test::numbered_stories(2));
    dir.write("gazette.ans", news_test::read_file(dir.file("gazette.ANS")));
    unlink(dir.file("DOOR.SYS").c_str());
    elsewhere.write("DOOR.SYS", news_test::door_sys());
    ASSERT_EQ(symlink(elsewhere.file("DOOR.SYS").c_str(),
                      dir.file("DOOR.SYS").c_str()),
              0);
    std::string log = logs.file("gazette.log");
    std::vector<std::string> argv = {"/bin/sh",
                                     "-c",
                                     "exec \"$0\" \"$@\" 2>&0",
                                     build_path("news/gazette"),
                                     "-HANDLE",
                                     "0",
                                     "-HANDEL",
                                     "0"};
    if (with_log) argv.insert(argv.end(), {"-LOG", log});
    DoorProcess door(argv, dir.path(), LineKind::pty, {"TERM=xterm"});
    ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
    ASSERT_TRUE(news_test::press(door, " ", "Select from the headlines"));
    door.send("q");
    EXPECT_EQ(door.wait_exit(), 0);
    door.read_for(200);
    const std::string notes[] = {
        "unknown option ignored: -HANDEL",
        "differ only in case",
        "is a symbolic link (to " + elsewhere.file("DOOR.SYS") +
            "): read, not written back",
    };
    std::string logged = logs.read("gazette.log");
    for (const std::string& note : notes) {
      EXPECT_EQ(door.output().find(note), std::string::npos)
          << note << " reached the caller:\n"
          << door.output();
      if (with_log) {
        EXPECT_NE(logged.find(note), std::string::npos) << note << " not in:\n"
                                                        << logged;
      }
    }
    EXPECT_EQ(door.output().find("Gazette: "), std::string::npos)
        << door.output();
    EXPECT_EQ(elsewhere.read("DOOR.SYS"), news_test::door_sys());
  }
}

}  // namespace
