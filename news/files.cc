// Tracked streams and private working files of the news reader.
#include "news/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os/fd.h"

namespace {

// A handful of streams at most are open at once: the session's data file,
// the two working files of a fetch and the article text.
constexpr int max_tracked = 16;
std::array<FILE*, max_tracked> tracked{};
bool cleanup_registered = false;

void track(FILE* file) {
  if (!cleanup_registered) {
    cleanup_registered = true;
    std::atexit(files_close_all);
  }
  for (FILE*& slot : tracked) {
    if (!slot) {
      slot = file;
      return;
    }
  }
  // Not expected: more than max_tracked streams. The stream still works; it
  // is then closed by the C library at exit.
}

void untrack(FILE* file) {
  for (FILE*& slot : tracked)
    if (slot == file) slot = nullptr;
}

}  // namespace

std::string files_find(const char* name) {
  if (access(name, F_OK) == 0) return name;
  UniqueDir dir(opendir("."));
  if (!dir) return name;
  // Several spellings of one name: the first in byte order, so the choice
  // does not depend on the directory's order (as for display files).
  std::string found;
  while (dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, name) == 0 &&
        (found.empty() || entry->d_name < found))
      found = entry->d_name;
  }
  return found.empty() ? name : found;
}

namespace {

std::string open_failure;

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// A regular file opened for reading without waiting: O_NONBLOCK keeps a
// FIFO from holding open() until a writer comes; it is dropped again once
// the file is known to be regular.
FILE* open_regular(const std::string& path, const char* mode,
                   std::string* why) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string(": ") + std::strerror(errno);
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    *why = std::string(" is ") + kind_of(info.st_mode) +
           ", not a regular file";
    close(fd);
    errno = error;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* file = fdopen(fd, mode);
  if (!file) {
    int saved = errno;
    *why = std::string(": ") + std::strerror(errno);
    close(fd);
    errno = saved;
  }
  return file;
}

}  // namespace

FILE* files_open(const char* name, const char* mode) {
  std::string path = files_find(name);
  FILE* file = nullptr;
  std::string why;
  if (mode[0] == 'r' && !std::strchr(mode, '+')) {
    file = open_regular(path, mode, &why);
  } else {
    file = std::fopen(path.c_str(), mode);
    if (!file) why = std::string(": ") + std::strerror(errno);
  }
  if (!file) {
    int saved = errno;
    open_failure = path + " in " + os_current_directory() + why;
    errno = saved;
    return nullptr;
  }
  track(file);
  return file;
}

const std::string& files_open_failure() { return open_failure; }

FILE* files_create_private(const char* stem) {
  std::string path = std::string(stem) + ".XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600, so an existing file
  // or link of that name is never opened: it picks another name instead.
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  unlink(path.c_str());
  FILE* file = fdopen(fd, "w+b");
  if (!file) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  track(file);
  return file;
}

void files_close(FILE** file) {
  if (!*file) return;
  untrack(*file);
  std::fclose(*file);
  *file = nullptr;
}

void files_close_all() {
  for (FILE*& slot : tracked) {
    if (slot) {
      std::fclose(slot);
      slot = nullptr;
    }
  }
}

FilesNewsLock::FilesNewsLock(int wait_ms) {
  fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Never a blocking wait: a refresh that takes longer than |wait_ms| must
  // not keep the caller waiting. The steps are short, so that refreshes
  // one right after another still leave the door a moment between them.
  constexpr int step_ms = 2;
  for (int waited = 0;; waited += step_ms) {
    if (flock(fd_, LOCK_SH | LOCK_NB) == 0) return;
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    if (waited >= wait_ms) break;
    poll(nullptr, 0, step_ms);
  }
  close(fd_);
  fd_ = -1;
}

FilesNewsLock::~FilesNewsLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}
