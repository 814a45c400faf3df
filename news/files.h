// The files the news reader holds open. Each stream is tracked, so that the
// shut-down and the fatal error path can close every one of them; working
// files are private to this copy of the door and vanish on every way out.
#pragma once

#include <cstdio>
#include <string>

// The name under which |name| exists in the current directory, matched
// without regard to case as on the DOS file system (GAZETTE.IDX is
// gazette.idx; of several spellings the first in byte order); |name|
// itself when there is no such file.
std::string files_find(const char* name);

// Opens files_find(|name|) with fopen |mode| and tracks the stream. Null on
// failure, errno set. For reading (mode "r..." without "+") only a regular
// file is opened, and at once: a FIFO, a device or a directory in a news
// file's place is a failure (errno EISDIR for a directory, EINVAL for the
// others), never an open() that waits for a writer.
FILE* files_open(const char* name, const char* mode);

// Why the last files_open failed, for the sysop: the name as tried and the
// reason ("gazette.idx in /bbs/doors/gazette: No such file or directory",
// "... is a FIFO, not a regular file").
const std::string& files_open_failure();

// Creates a working file for this copy of the door alone: a fresh name
// "|stem|.XXXXXX" in the current directory, created exclusively with mode 0600
// (never through an existing file or a planted symbolic link) and unlinked at
// once, so that another node running in the same directory cannot see it and
// no way out of the program, however abrupt, leaves it behind. The stream is
// open for reading and writing and tracked. Null on failure, errno set.
FILE* files_create_private(const char* stem);

// Closes |*file| when it is not null (a private file is then gone for good)
// and sets it to null.
void files_close(FILE** file);

// Closes every tracked stream. Also runs at the end of the program.
void files_close_all();

// While it lives, a shared lock on the current directory. The sysop's
// gazette-tool pack and import replace gazette.idx and gazette.dat one after
// the other under an exclusive lock on the directory; a session that opens
// both files under this lock never takes one from before a refresh and the
// other from after it. Waits up to |wait_ms| for a refresh under way, then
// goes on without the lock, as it does where the file system has no locks.
class FilesNewsLock {
 public:
  explicit FilesNewsLock(int wait_ms);
  ~FilesNewsLock();
  FilesNewsLock(const FilesNewsLock&) = delete;
  FilesNewsLock& operator=(const FilesNewsLock&) = delete;

 private:
  int fd_ = -1;
};
