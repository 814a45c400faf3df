// The lock every writer of the news takes on its directory: held from before
// the news that a write replaces is read until both new files are in place,
// so that two writers (a sysop's pack beside a scheduled import) never build
// on the same old news and lose one another's articles.
#pragma once

#include <cstdio>
#include <string>

// How long a writer waits for another one by default, and after how long
// of waiting it says so.
constexpr int news_lock_default_wait_seconds = 60;
constexpr int news_lock_notice_seconds = 3;

// While it lives, an exclusive lock on the news directory (flock on the
// directory itself, so no lock file is left; the door takes the same lock
// shared while it opens the two files).
class NewsLock {
 public:
  NewsLock() = default;
  ~NewsLock();
  NewsLock(const NewsLock&) = delete;
  NewsLock& operator=(const NewsLock&) = delete;

  // Takes the lock on |directory|, waiting up to |wait_seconds| for the
  // writer or door that holds it. A wait longer than a few seconds is said
  // on |notices| as "gazette-tool |command|: waiting ...". False with |err|
  // when the lock is still held after |wait_seconds|. Where the file system
  // has no locks, or the directory cannot be opened (writing in it then
  // fails and says why), true without one.
  bool take(const std::string& directory, int wait_seconds,
            const char* command, FILE* notices, std::string* err);

 private:
  int fd_ = -1;
};

// Removes what a writer that was killed on its way left in |directory|:
// files named as the writers name their temporary files (.gazette.dat.XXXXXX,
// .gazette.idx.XXXXXX, the same with .old before the X's, and
// .gazette-import.state.XXXXXX) that nobody has changed (contents or inode)
// for ten minutes. Run under
// the lock, when no writer's own files can be under way; the age spares the
// files of a writer where the file system has no locks. Best effort.
void news_lock_remove_leftovers(const std::string& directory);
