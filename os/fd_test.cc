// Whole reads and writes over a real pipe larger than its buffer, with a
// reader on the other end, and the current directory.
#include "os/fd.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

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
