// Small helpers the news-file reader and writer of gazette-tool share: the
// reason of the last failed call, paths inside the news directory, printf
// into a string; the owned descriptor is os/fd.h's.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "os/fd.h"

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
