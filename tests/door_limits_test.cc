// What the door does at the edge of its resources: an index far larger than
// any news (a sparse 4 GB gazette.idx) and a door directory on a small, full
// file system (a 2 MiB tmpfs, mounted in a user and mount namespace of the
// test's own with unshare -rm).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/news_support.h"

namespace {

using news_test::set_up_door_dir;

constexpr const char* help_hint =
    "Use the -HELP command line option for help, or -LOCAL for local mode.\n";

// |argv| run by the shell with standard error into |err_dir|'s "stderr".
std::vector<std::string> with_stderr(const ScratchDir& err_dir,
                                     std::vector<std::string> argv) {
  std::vector<std::string> full = {
      "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>" + err_dir.file("stderr")};
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

// A sparse gazette.idx of 4 GiB: 46 million records by its size. The door
// shows the read error at once instead of filling memory with them, and
// names the size on standard error; -CHECK and gazette-tool verify say the
// same.
TEST(DoorLimits, AnIndexOfFourGigabytes) {
  unset_drop_file_variables();
  ScratchDir dir, err_dir;
  set_up_door_dir(dir, news_test::numbered_stories(1));
  ASSERT_EQ(truncate(dir.file("gazette.idx").c_str(), 4LL << 30), 0);
  const std::string size_note =
      "holds 46182444 records (4294967296 bytes), more than the 100000 the "
      "door lists";

  DoorProcess door(
      with_stderr(err_dir, {build_path("news/gazette"), "-HANDLE", "3"}),
      dir.path(), LineKind::socket);
  ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
  door.send(" ");
  ASSERT_TRUE(news_test::screen_shows(door, "Cannot get number of Records!"));
  EXPECT_NE(door.screen().row_text(5).find("File error"), std::string::npos)
      << door.screen().text();
  door.send(" ");
  EXPECT_EQ(door.wait_exit(), 2);
  EXPECT_EQ(err_dir.read("stderr"),
            "Gazette: gazette.idx in " + dir.path() + " " + size_note + "\n");

  DoorProcess check({build_path("news/gazette"), "-HANDLE", "3", "-CHECK"},
                    dir.path(), LineKind::socket);
  EXPECT_EQ(check.wait_exit(), 10);
  EXPECT_NE(check.child_stdout().find(
                "news: problem: gazette.idx " + size_note +
                ": callers get \"Cannot get number of Records!\"\n"),
            std::string::npos)
      << check.child_stdout();

  std::string verify =
      run_command(build_path("tools/gazette-tool") + " verify --directory " +
                  shell_quoted(dir.path()) + "; echo \"exit $?\"");
  EXPECT_EQ(verify, dir.file("gazette.idx") + " " + size_note +
                        ": the door shows \"Cannot get number of Records!\"\n"
                        "exit 1\n");
}

// The door directory on a tmpfs of 2 MiB, mounted by the door's own shell in
// namespaces of its own; GTEST_SKIP where the system allows no such mount.
class SmallDisk {
 public:
  SmallDisk() {
    std::string probe =
        run_command("unshare -rm sh -c 'mount -t tmpfs -o size=2m tmpfs " +
                    shell_quoted(mount_.path()) + " && echo mounted' 2>&1");
    usable_ = probe == "mounted\n";
  }
  bool usable() const { return usable_; }
  // The door in the tmpfs at the scratch directory's path, its files copied
  // from |from|; |fill| runs there before the door starts. Its -LOG is
  // |err_dir|'s "door.log".
  std::vector<std::string> door(const ScratchDir& from,
                                const ScratchDir& err_dir,
                                const std::string& fill) const {
    std::string m = shell_quoted(mount_.path());
    std::string script =
        "mount -t tmpfs -o size=2m tmpfs " + m + " && cd " + m + " && cp " +
        shell_quoted(from.path()) + "/* . && " + fill + " exec " +
        shell_quoted(build_path("news/gazette")) + " -HANDLE 3 -LOG " +
        shell_quoted(err_dir.file("door.log")) + " 2>" +
        shell_quoted(err_dir.file("stderr"));
    return {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", script};
  }
  const std::string& path() const { return mount_.path(); }

 private:
  ScratchDir mount_;
  bool usable_ = false;
};

// A door directory without room for one article's working files: the
// start-up fails before the title (exit code 10), and standard error names
// the directory and its free space. With room at the start and none left
// when a caller opens an article, the caller sees the error window, the
// sysop reads what failed, and the exit code is the working files' (255),
// not the one for missing news.
TEST(DoorLimits, AFullDisk) {
  unset_drop_file_variables();
  SmallDisk disk;
  if (!disk.usable()) GTEST_SKIP() << "no tmpfs in a user namespace here";
  ScratchDir news, err_dir;
  set_up_door_dir(news, news_test::numbered_stories(1));

  // All but 64 KiB taken.
  {
    DoorProcess door(disk.door(news, err_dir,
                               "{ dd if=/dev/zero of=fill bs=4096 "
                               "2>/dev/null; truncate -s -65536 fill; } &&"),
                     news.path(), LineKind::socket);
    EXPECT_EQ(door.wait_exit(), 10);
    EXPECT_EQ(door.read_for(100), "") << "bytes on the caller's line";
    EXPECT_EQ(door.child_stdout(),
              "Gazette: Unable to create working files, cannot continue.\n" +
                  std::string(help_hint));
    EXPECT_EQ(err_dir.read("stderr"),
              "Gazette: no room for working files in " + disk.path() +
                  ": 65536 bytes free, 139264 needed for an article\n");
    EXPECT_NE(err_dir.read("door.log")
                  .find("no room for working files in " + disk.path()),
              std::string::npos)
        << err_dir.read("door.log");
  }

  // Room at the start; the disk fills while the caller reads the menu.
  DoorProcess door(disk.door(news, err_dir, ""), news.path(), LineKind::socket);
  ASSERT_TRUE(news_test::screen_shows(door, "Hit any key"));
  ASSERT_TRUE(news_test::press(door, " ", "Select from the headlines"));
  std::string fill = "/proc/" + std::to_string(door.pid()) + "/cwd/fill";
  int fd = open(fill.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0) << fill << ": " << std::strerror(errno);
  std::string block(65536, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  close(fd);
  door.send("r");
  ASSERT_TRUE(
      news_test::screen_shows(door, "Error writing to temporary file!"));
  door.send(" ");
  EXPECT_EQ(door.wait_exit(), 255);
  EXPECT_EQ(err_dir.read("stderr"),
            "Gazette: cannot write the working file gazette.bin: No space "
            "left on device (in " +
                disk.path() +
                ")\nGazette: cannot write back DOOR.SYS: No space left on "
                "device; the BBS's accounting of this call is not updated\n");
  // The sysop reads the same in the log.
  const std::string log = err_dir.read("door.log");
  EXPECT_NE(log.find("cannot write the working file gazette.bin: No space "
                     "left on device"),
            std::string::npos)
      << log;
}

}  // namespace
