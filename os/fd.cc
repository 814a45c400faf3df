// Whole reads and writes, and the current directory.
#include "os/fd.h"

#include <cerrno>
#include <cstdlib>

bool os_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

bool os_read_all(int fd, std::string* out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buffer, std::size_t(n));
  }
}

std::string os_current_directory() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return ".";
  std::string out = cwd;
  std::free(cwd);
  return out;
}
