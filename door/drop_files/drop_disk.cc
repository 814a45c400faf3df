// Finding, reading and safely replacing drop files.
#include "door/drop_files/drop_disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "door/drop_files/text_fields.h"
#include "os/fd.h"

namespace {

// The reason comes from errno, so call this before anything else can change errno.
std::string error_text(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Strictly later: equal times give false in both directions, which is how drop_find_files
// recognises a tie.
bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// A regular file that can be opened for reading, with its time.
std::optional<DropDiskFile> usable_file(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted for reading. The type is
  // checked before the open because opening a FIFO would wait for a writer.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // Opening is the test of readability; the descriptor is closed at once and drop_read_file opens
  // the path again.
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  close(fd);
  return DropDiskFile{path, st.st_mtim};
}

}  // namespace

std::string drop_join(std::string_view directory, std::string_view name) {
  if (directory.empty() || directory == ".") return std::string(name);
  std::string out(directory);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string drop_directory_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // For "/DOOR.SYS" the slash is at 0 and the substring would be empty, which drop_find_files
  // takes as the current directory, not the root.
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::vector<std::optional<DropDiskFile>> drop_find_files(
    const std::string& directory, std::span<const std::string> names) {
  // Slot i answers names[i]. A slot stays empty when nothing usable matches, so callers may index
  // the result even if the directory cannot be opened.
  std::vector<std::optional<DropDiskFile>> found(names.size());
  UniqueDir dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return found;
  while (dirent* entry = readdir(dir.get())) {
    std::string_view entry_name(entry->d_name);
    // The loop goes on after a match, so a name listed twice fills both of its slots.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!equal_ignore_case(entry_name, names[i])) continue;
      std::optional<DropDiskFile> file =
          usable_file(drop_join(directory, entry_name));
      if (!file) continue;
      // Several spellings of one name: the newest, then the first in
      // byte order, so the choice never depends on the directory's order.
      if (!found[i] || newer(file->mtime, found[i]->mtime) ||
          (!newer(found[i]->mtime, file->mtime) &&
           file->path < found[i]->path)) {
        // With equal times, "DOOR.SYS" beats "door.sys" because 'D' sorts before 'd'.
        found[i] = file;
      }
    }
  }
  return found;
}

std::optional<DropDiskFile> drop_find_path(const std::string& path) {
  // The exact spelling wins here even if another spelling is newer; times count only in the
  // fallback scan.
  if (std::optional<DropDiskFile> file = usable_file(path)) return file;
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // An empty path or one ending in "/" leaves no name to look up.
  if (name.empty()) return {};
  std::string names[] = {name};
  return drop_find_files(drop_directory_of(path), names)[0];
}

bool drop_read_file(const std::string& path, std::string* bytes,
                    std::string* err, std::size_t limit) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC));
  if (fd.get() < 0) {
    *err = error_text("cannot open", path);
    return false;
  }
  bytes->clear();
  char buffer[8192];
  for (;;) {
    ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before it delivered data, so trying again loses nothing.
      if (errno == EINTR) continue;
      *err = error_text("cannot read", path);
      return false;
    }
    if (n == 0) break;
    // Tested before appending, so |bytes| never grows past |limit|. A file of exactly |limit|
    // bytes passes; one byte more fails, with the earlier chunks still in |bytes|.
    if (bytes->size() + std::size_t(n) > limit) {
      *err = path + " is too large for a door information file";
      return false;
    }
    bytes->append(buffer, std::size_t(n));
  }
  return true;
}

bool drop_replace_file(const std::string& path, std::string_view bytes,
                       std::string* err) {
  // Never through a symbolic link: a drop file linked to another file (the
  // password file, say) would have that file's lines rewritten.
  const std::string& target = path;
  struct stat old;
  // lstat describes the link itself, where stat would describe its target and hide it from the
  // next test. If lstat fails, as for a missing file, the replacement is still tried.
  bool have_old = lstat(target.c_str(), &old) == 0;
  if (have_old && S_ISLNK(old.st_mode)) {
    *err = "not written back: " + target + " is a symbolic link";
    return false;
  }
  if (have_old && !S_ISREG(old.st_mode)) {
    // No system call has failed here, so errno is set by hand to give error_text a reason such as
    // "Is a directory".
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    *err = error_text("cannot write back", target);
    return false;
  }

  std::string directory = drop_directory_of(target);
  std::size_t slash = target.rfind('/');
  std::string base =
      slash == std::string::npos ? target : target.substr(slash + 1);
  drop_remove_leftovers(directory, base, time(nullptr));
  // The BBS's mode and, where allowed, its ownership are kept.
  OsReplaceStep failed;
  if (os_replace_file(target, bytes, &failed)) return true;
  *err =
      error_text("cannot write back", failed == OsReplaceStep::create
                                          ? target + ": no new file beside it"
                                          : target);
  return false;
}

bool drop_is_leftover_name(std::string_view name, std::string_view base) {
  constexpr std::size_t random_part = 6;
  // For base "DOOR.SYS" the length must be 8 + 2 + 6 = 16, as in ".DOOR.SYS.a1B2c3". Checking it
  // first keeps the indexing below in range.
  if (name.size() != base.size() + 2 + random_part) return false;
  // The base is compared with regard to case, unlike the drop file search: ".door.sys.a1B2c3" is
  // no leftover of "DOOR.SYS".
  if (name[0] != '.' || name.substr(1, base.size()) != base ||
      name[1 + base.size()] != '.')
    return false;
  for (char c : name.substr(base.size() + 2)) {
    bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9');
    if (!letter_or_digit) return false;
  }
  return true;
}

// The age test is strict: a file last changed at 1000 stays when |now| is 1300 and goes at 1301.
// One dated in the future stays too.
int drop_remove_leftovers(const std::string& directory, std::string_view base,
                          time_t now) {
  UniqueDir dir(opendir(directory.empty() ? "." : directory.c_str()));
  if (!dir) return 0;
  int removed = 0;
  while (dirent* entry = readdir(dir.get())) {
    if (!drop_is_leftover_name(entry->d_name, base)) continue;
    std::string path = drop_join(directory, entry->d_name);
    struct stat st;
    // Never through a link, never another user's, never a young one (a
    // write-back of another node under way).
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != geteuid() ||
        st.st_mtime + drop_leftover_age_seconds >= now)
      continue;
    // A file that cannot be removed is left out of the count and does not stop the scan.
    if (unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}
