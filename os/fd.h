// Owned descriptors, FILE and DIR handles, and whole reads and writes: one of
// each for the door, its news reader and gazette-tool.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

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
  // Gives the descriptor up without closing it.
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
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

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// Writes all of |bytes| to |fd|, again after a short write or EINTR. False
// with errno set when a write fails (EAGAIN included: a non-blocking
// descriptor that is full fails).
bool os_write_all(int fd, std::string_view bytes);

// Appends what |fd| holds from here to its end to |out|, again after EINTR.
// False with errno set when a read fails; |out| then holds what was read.
bool os_read_all(int fd, std::string* out);

// The step at which os_replace_file failed.
enum class OsReplaceStep { none, create, write, rename };

// Replaces |path| by a file holding |bytes|, never leaving a half-written
// one: the bytes go to ".NAME.XXXXXX" beside it, take the mode and owner of
// the regular file |path| names (where the owner is allowed; a new file gets
// 0644 less the umask), reach the disk, and are renamed over |path|; the
// directory is synced after. A symbolic link at |path| is replaced, never
// written through: callers that must keep a link refuse it first. False with
// errno set and |*failed| the step, the temporary file removed.
bool os_replace_file(const std::string& path, std::string_view bytes,
                     OsReplaceStep* failed);

// The current directory's path, or "." when it cannot be told (removed, or
// too long).
std::string os_current_directory();
