// Whole reads and writes, and the current directory.
#include "os/fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

bool os_write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // An interrupted call wrote nothing, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  return true;
}

bool os_read_all(int fd, std::string* out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Only the bytes this read returned are valid in the buffer.
    out->append(buffer, std::size_t(n));
  }
}

bool os_replace_file(const std::string& path, std::string_view bytes,
                     OsReplaceStep* failed) {
  std::size_t slash = path.rfind('/');
  std::string directory =
      slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file lies in the same directory because rename cannot cross file systems: "a/b"
  // gives "a/.b.XXXXXX".
  std::string temp =
      (slash == std::string::npos ? "" : directory) + "." + base + ".XXXXXX";
  struct stat old;
  // lstat does not follow a link, so a link gets a new file's mode, not its target's.
  bool had = lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  UniqueFd fd(mkstemp(temp.data()));
  if (fd.get() < 0) {
    *failed = OsReplaceStep::create;
    return false;
  }
  // The umask can be read only by setting it, so it is put back at once; a mask of 027 gives 0640.
  mode_t mode = had ? old.st_mode & 07777 : 0644 & ~[] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  bool ok = fchmod(fd.get(), mode) == 0;
  // The owner's where allowed; otherwise the file is ours, same mode bits.
  if (ok && had) (void)!fchown(fd.get(), old.st_uid, old.st_gid);
  // The bytes are synced before the rename, so a crash cannot leave the name on unwritten
  // contents.
  ok = ok && os_write_all(fd.get(), bytes) && fsync(fd.get()) == 0;
  if (!fd.close_now()) ok = false;
  *failed = ok ? OsReplaceStep::none : OsReplaceStep::write;
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    *failed = OsReplaceStep::rename;
    ok = false;
  }
  if (!ok) {
    // unlink may change errno, and the caller needs the first failure's.
    int reason = errno;
    unlink(temp.c_str());
    errno = reason;
    return false;
  }
  UniqueFd dir(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A failure here is not reported, as the file is already replaced.
  if (dir.get() >= 0) fsync(dir.get());
  return true;
}

std::string os_current_directory() {
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return ".";
  std::string out = cwd;
  std::free(cwd);
  return out;
}
