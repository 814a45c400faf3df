// Reading a local file that import takes in (a feed, a feed list, an OPML
// file): only a regular file, opened without waiting, read within a time.
#pragma once

#include <string>

// How reading a local feed, list or OPML file went.
enum class ImportFileRead {
  done,
  cannot_open,
  cannot_read,
  too_large,
  not_regular,  // a FIFO, a device, a socket or a directory: not read
  timed_out,
};

// Reads the file |path| whole into |bytes|, stopping at the first block that
// takes it past import_largest_document (too_large). The file is opened
// without blocking (a FIFO does not wait for a writer) and read only when it
// is a regular file; the reading gives up after |timeout_seconds| (a file
// on a slow network mount). On cannot_open and cannot_read |*error| is the
// errno of the failed call, on not_regular the file's type (st_mode &
// S_IFMT).
ImportFileRead import_read_file(const std::string& path, std::string* bytes,
                                int* error, int timeout_seconds = 30);

// What went wrong, for a message after the file's name: "cannot open: No
// such file or directory", "not a regular file (a FIFO)", "larger than 10
// MiB", "still not read after 30 s".
std::string import_file_read_reason(ImportFileRead read, int error,
                                    int timeout_seconds = 30);
