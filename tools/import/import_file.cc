// The local files import reads: regular files only, opened without waiting
// and read within the run's --timeout.
#include "tools/import/import_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/import/import_feed.h"
#include "tools/news/tool_files.h"

namespace {

// The kind of a file that is not a regular one, for the message.
const char* kind_of(mode_t mode) {
  if (S_ISFIFO(mode)) return " (a FIFO)";
  if (S_ISDIR(mode)) return " (a directory)";
  if (S_ISSOCK(mode)) return " (a socket)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return " (a device)";
  return "";
}

// Monotonic, so that setting the system clock during a read moves no deadline; only differences
// between two calls mean anything.
int64_t now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

}  // namespace

ImportFileRead import_read_file(const std::string& path, std::string* bytes,
                                int* error, int timeout_seconds) {
  bytes->clear();
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    *error = errno;
    return ImportFileRead::cannot_open;
  }
  struct stat st;
  // Asked of the open descriptor and not of the path, so that the file judged is the file read
  // even when the path is replaced in between.
  if (fstat(fd.get(), &st) != 0) {
    *error = errno;
    return ImportFileRead::cannot_read;
  }
  // The type bits go out through |error| in place of an errno; import_file_read_reason casts them
  // back to a mode for kind_of.
  if (!S_ISREG(st.st_mode)) {
    *error = static_cast<int>(st.st_mode & S_IFMT);
    return ImportFileRead::not_regular;
  }
  if (static_cast<uint64_t>(st.st_size) > import_largest_document)
    return ImportFileRead::too_large;
  bytes->reserve(static_cast<std::size_t>(st.st_size));
  const int64_t deadline = now_ms() + int64_t(timeout_seconds) * 1000;
  char buffer[65536];
  for (;;) {
    ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      *error = errno;
      return ImportFileRead::cannot_read;
    }
    if (got == 0) return ImportFileRead::done;
    // The size from fstat may be out of date by now, as a file can grow while it is read, so the
    // limit is tested again before each append: |bytes| never holds more than
    // import_largest_document, and exactly that much is still taken.
    if (bytes->size() + std::size_t(got) > import_largest_document)
      return ImportFileRead::too_large;
    bytes->append(buffer, std::size_t(got));
    // A timeout of 0 or less sets no limit. The test follows the append, so |bytes| keeps the part
    // read so far on timed_out.
    if (timeout_seconds > 0 && now_ms() > deadline)
      return ImportFileRead::timed_out;
  }
}

std::string import_file_read_reason(ImportFileRead read, int error,
                                    int timeout_seconds) {
  switch (read) {
    case ImportFileRead::done:
      return "";
    case ImportFileRead::cannot_open:
      return std::string("cannot open: ") + std::strerror(error);
    case ImportFileRead::cannot_read:
      return std::string("cannot read: ") + std::strerror(error);
    case ImportFileRead::too_large:
      return tool_format("larger than %zu MiB", import_largest_document >> 20);
    case ImportFileRead::not_regular:
      return std::string("not a regular file") +
             kind_of(static_cast<mode_t>(error)) + "; not read";
    case ImportFileRead::timed_out:
      return tool_format("still not read after %d s (--timeout)",
                         timeout_seconds);
  }
  return "";
}
