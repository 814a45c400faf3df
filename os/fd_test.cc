// Whole reads and writes over a real pipe larger than its buffer, with a
// reader on the other end, and the current directory.
#include "os/fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

TEST(OsFd, WholeWritesAndReadsThroughAPipe) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  std::string bytes(1 << 20, 'x');
  for (std::size_t i = 0; i < bytes.size(); i += 4093) bytes[i] = char(i);
  pid_t child = fork();
  if (child == 0) {
    close(pipe_fds[0]);
    _exit(os_write_all(pipe_fds[1], bytes) ? 0 : 1);
  }
  close(pipe_fds[1]);
  UniqueFd reader(pipe_fds[0]);
  std::string read_back = "kept:";
  EXPECT_TRUE(os_read_all(reader.get(), &read_back));
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_back, "kept:" + bytes);
  EXPECT_FALSE(os_write_all(-1, "x"));
  EXPECT_EQ(errno, EBADF);
}

TEST(OsFd, CurrentDirectory) {
  char buffer[4096];
  ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
  EXPECT_EQ(os_current_directory(), buffer);
}

// The replacement keeps the old file's mode, replaces a link instead of
// writing through it, and leaves nothing behind when it cannot be made.
TEST(OsFd, ReplaceFileWholeOrNotAtAll) {
  char pattern[] = "/tmp/gazette-os-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  auto read = [](const std::string& path) {
    std::string bytes;
    UniqueFd fd(open(path.c_str(), O_RDONLY));
    os_read_all(fd.get(), &bytes);
    return bytes;
  };
  auto write = [](const std::string& path, std::string_view bytes) {
    UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    os_write_all(fd.get(), bytes);
  };
  OsReplaceStep failed;
  const std::string file = dir + "/DOOR.SYS", target = dir + "/target";
  write(file, "old");
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(os_replace_file(file, "new", &failed));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read(file), "new");

  write(target, "keep me");
  const std::string link = dir + "/state";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_TRUE(os_replace_file(link, "fresh", &failed));
  EXPECT_EQ(read(target), "keep me");
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  EXPECT_FALSE(os_replace_file(dir + "/no/such/place", "x", &failed));
  EXPECT_EQ(failed, OsReplaceStep::create);
  ASSERT_EQ(mkdir((dir + "/taken").c_str(), 0755), 0);
  EXPECT_FALSE(os_replace_file(dir + "/taken", "x", &failed));
  EXPECT_EQ(failed, OsReplaceStep::rename);
  int names = 0;
  if (UniqueDir d{opendir(dir.c_str())})
    while (dirent* e = readdir(d.get()))
      names += std::string_view(e->d_name) != "." &&
               std::string_view(e->d_name) != "..";
  EXPECT_EQ(names, 4);  // DOOR.SYS, target, state, taken: no temporaries
  std::system(("rm -rf '" + dir + "'").c_str());
}
