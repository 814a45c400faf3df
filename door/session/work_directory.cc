// The start-up's check that working files can be made where the door runs.
#include "door/session/work_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool work_directory_usable(const std::string& directory, std::string* err) {
  std::string path = directory.empty() ? std::string() : directory + "/";
  path += work_directory_probe_stem;
  path += ".XXXXXX";
  int fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    *err = std::strerror(errno);
    return false;
  }
  close(fd);
  if (unlink(path.c_str()) != 0) {
    *err = std::string("cannot remove a file made there: ") +
           std::strerror(errno);
    return false;
  }
  return true;
}

std::string work_directory_current() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return ".";
  std::string out = cwd;
  free(cwd);
  return out;
}
