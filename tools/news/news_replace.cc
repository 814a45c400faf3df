// The news already in a directory as pack and import see it before they
// write: how many articles it holds, the refusal to replace them unasked,
// and the generation --replace keeps.
#include "tools/news/news_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "newsfile/index_record.h"
#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"

namespace {

// Copies the open file |from| into |to| whole. False with errno set.
bool copy_all(int from, int to) {
  off_t at = 0;
  for (;;) {
    ssize_t n = copy_file_range(from, &at, to, nullptr, 1 << 30, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                  errno == EOPNOTSUPP))
      break;
    if (n < 0) return false;
    if (n == 0) return true;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = pread(from, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!os_write_all(to, std::string_view(buffer, std::size_t(n))))
      return false;
    at += n;
  }
}

// Makes |temp| (a pattern for mkstemp, filled in) a second name of |path|,
// or where the file system or the kernel's link protection will not have
// that, a copy of it with its mode (and owner, where allowed; else a
// sentence in |notes|). Where the writer may not even read the file (the
// news of another user, in a directory the writer may change), |temp| is
// cleared and |notes| says that it is replaced without a copy. False with
// |err| when the copy fails otherwise.
bool hold_one(const std::string& path, std::string* temp,
              std::vector<std::string>* notes, std::string* err) {
  const std::string pattern = *temp;
  for (int tries = 0; tries < 100; ++tries) {
    *temp = pattern;
    int fd = mkstemp(temp->data());
    if (fd < 0) break;
    close(fd);
    unlink(temp->c_str());
    if (link(path.c_str(), temp->c_str()) == 0) return true;
    if (errno != EEXIST) break;
  }
  // A copy instead.
  *temp = pattern;
  UniqueFd out(mkstemp(temp->data()));
  const bool made = out.get() >= 0;
  UniqueFd in(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (made && in.get() < 0 && errno == EACCES) {
    if (notes)
      notes->push_back(path + " is replaced without a copy in " + path +
                       ".old: " + tool_system_reason() +
                       " (only its owner or root can keep it)");
    unlink(temp->c_str());
    temp->clear();
    return true;
  }
  struct stat st;
  bool ok = made && in.get() >= 0 && fstat(in.get(), &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    errno = EINVAL;
    ok = false;
  }
  if (ok) ok = copy_all(in.get(), out.get());
  if (ok && fchown(out.get(), st.st_uid, st.st_gid) != 0 && notes)
    notes->push_back(path +
                     ".old belongs to whoever ran this, not to the "
                     "owner of " +
                     path + " (" + tool_system_reason() + ")");
  if (ok) ok = fchmod(out.get(), st.st_mode & 07777) == 0;
  if (ok) ok = fsync(out.get()) == 0;
  if (ok) ok = out.close_now();
  if (ok) return true;
  *err =
      "cannot keep " + path + " as " + path + ".old: " + tool_system_reason();
  if (made) unlink(temp->c_str());
  temp->clear();
  return false;
}

}  // namespace

bool news_articles_there(const std::string& directory, std::size_t* count,
                         std::string* err) {
  *count = 0;
  const std::string path = news_file_path(directory, "gazette.idx");
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    *err = "cannot look at " + path + ": " + tool_system_reason();
    return false;
  }
  *count =
      (std::size_t(st.st_size) + index_record_size - 1) / index_record_size;
  return true;
}

std::string news_refusal(const std::string& directory, std::size_t count) {
  return news_file_path(directory, "gazette.idx") +
         tool_format(
             " holds %zu article%s; nothing written (--append adds "
             "to them, --replace replaces them)",
             count, count == 1 ? "" : "s");
}

NewsKeepOld::~NewsKeepOld() {
  for (const Held& held : held_) unlink(held.temp.c_str());
}

bool NewsKeepOld::hold(const std::string& directory,
                       std::vector<std::string>* notes, std::string* err) {
  for (const char* name : {"gazette.idx", "gazette.dat"}) {
    const std::string path = news_file_path(directory, name);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      *err = "cannot look at " + path + ": " + tool_system_reason();
      return false;
    }
    // A name the sweep of a killed writer's leftovers knows.
    std::string temp =
        tool_join_path(directory, std::string(".") + name + ".old.XXXXXX");
    if (!hold_one(path, &temp, notes, err)) return false;
    if (!temp.empty()) held_.push_back({temp, path + ".old"});
  }
  return true;
}

bool NewsKeepOld::keep(std::string* err) {
  while (!held_.empty()) {
    Held& held = held_.front();
    if (rename(held.temp.c_str(), held.final.c_str()) != 0) {
      *err = "cannot rename " + held.temp + " to " + held.final + ": " +
             tool_system_reason();
      return false;
    }
    kept_.push_back(held.final);
    held_.erase(held_.begin());
  }
  return true;
}
