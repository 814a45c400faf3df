// The start-up's check that working files can be made where the door runs.
#include "door/session/work_directory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "os/fd.h"

bool work_directory_usable(const std::string& directory, std::string* err) {
  // An empty directory gets no slash, or the probe would land in the root directory.
  std::string path = directory.empty() ? std::string() : directory + "/";
  path += work_directory_probe_stem;
  path += ".XXXXXX";
  // mkostemp writes the name it chose over the X's in path, so the unlink below removes the very
  // file made here.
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

bool work_directory_free_bytes(const std::string& directory,
                               unsigned long long* free_bytes) {
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize: 100 blocks of
  // 4096 give 409,600 bytes.
  struct statvfs info;
  if (statvfs(directory.empty() ? "." : directory.c_str(), &info) != 0)
    return false;
  *free_bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return true;
}

// The needed figure prints as 139264, and the directory named is the current one, wherever
// free_bytes was measured.
std::string work_directory_room_text(unsigned long long free_bytes) {
  return "no room for working files in " + work_directory_current() + ": " +
         std::to_string(free_bytes) + " bytes free, " +
         std::to_string(work_directory_room_needed) + " needed for an article";
}

std::string work_directory_current() { return os_current_directory(); }
