// The news directory's writer lock, and the sweep of temporary files that a
// killed writer left behind.
#include "tools/news/news_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "os/fd.h"
#include "tools/news/tool_files.h"

namespace {

// Milliseconds on the monotonic clock.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

// A writer's temporary name as mkstemp fills it in: the news files'
// (".gazette.dat.XXXXXX", ".gazette.idx.XXXXXX"), import's state file
// (".gazette-import.state.XXXXXX") and, |held| set, the second names of the
// old news --replace holds on to (".gazette.dat.old.XXXXXX",
// ".gazette.idx.old.XXXXXX").
bool leftover_name(std::string_view name, bool* held) {
  constexpr std::string_view stems[] = {
      ".gazette.dat.",     ".gazette.idx.",     ".gazette-import.state.",
      ".gazette.dat.old.", ".gazette.idx.old.",
  };
  for (std::string_view stem : stems) {
    if (name.size() != stem.size() + 6 || !name.starts_with(stem)) continue;
    for (char c : name.substr(stem.size())) {
      bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z');
      if (!alnum) return false;
    }
    *held = stem.ends_with(".old.");
    return true;
  }
  return false;
}

constexpr int leftover_age_seconds = 600;

}  // namespace

NewsLock::~NewsLock() {
  if (fd_ >= 0) close(fd_);  // closing releases the lock
}

bool NewsLock::take(const std::string& directory, int wait_seconds,
                    const char* command, FILE* notices, std::string* err) {
  const std::string shown = directory.empty() ? "." : directory;
  // A directory that cannot be opened cannot be written in either, and the
  // write says why.
  fd_ = open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return true;
  // Polled rather than waited for in flock, so that the wait has a limit and
  // a notice; doors hold the lock only while they open the files.
  const int64_t start = now_ms();
  bool told = false;
  for (int step_ms = 1;; step_ms = step_ms < 50 ? step_ms * 2 : 50) {
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      if (told && notices)
        std::fprintf(notices, "gazette-tool %s: got the lock on %s\n", command,
                     shown.c_str());
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
      return true;  // no locks on this file system: go on without
    int64_t waited = now_ms() - start;
    if (waited >= int64_t(wait_seconds) * 1000) {
      *err = tool_format(
          "another gazette-tool still holds the lock on %s after %d "
          "second%s (--lock-wait gives it longer)",
          shown.c_str(), wait_seconds, wait_seconds == 1 ? "" : "s");
      close(fd_);
      fd_ = -1;
      return false;
    }
    if (!told && waited >= news_lock_notice_seconds * 1000) {
      told = true;
      if (notices) {
        std::fprintf(notices,
                     "gazette-tool %s: waiting for another gazette-tool "
                     "writing the news in %s (up to %d seconds)\n",
                     command, shown.c_str(), wait_seconds);
        std::fflush(notices);
      }
    }
    poll(nullptr, 0, step_ms);
  }
}

void news_lock_remove_leftovers(const std::string& directory) {
  const std::string shown = directory.empty() ? "." : directory;
  UniqueDir dir(opendir(shown.c_str()));
  if (!dir) return;
  time_t now = time(nullptr);
  while (dirent* entry = readdir(dir.get())) {
    bool held = false;
    if (!leftover_name(entry->d_name, &held)) continue;
    struct stat st;
    if (fstatat(dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) !=
            0 ||
        !S_ISREG(st.st_mode))
      continue;
    // A second name of the old news keeps the news's time of change; its
    // making changed the inode (ctime).
    time_t changed = held ? std::max(st.st_mtime, st.st_ctime) : st.st_mtime;
    if (now - changed < leftover_age_seconds) continue;
    unlinkat(dirfd(dir.get()), entry->d_name, 0);
  }
}
