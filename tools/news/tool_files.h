// Small helpers the news-file reader and writer of gazette-tool share: the
// reason of the last failed call, paths inside the news directory, printf
// into a string, and an owned descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

// The text of errno, for messages that say why a file operation failed.
inline std::string tool_system_reason() { return std::strerror(errno); }

// |name| inside |directory| ("" is the current directory).
inline std::string tool_join_path(const std::string& directory,
                                  const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// snprintf into a string of at most 511 characters.
inline std::string tool_format(const char* fmt, auto... args) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, args...);
  return buffer;
}

// An open descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) close(fd_);
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  // Closes the descriptor held, if any, and holds |fd| instead.
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now, so that a failing close can be reported.
  bool close_now() {
    int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};
