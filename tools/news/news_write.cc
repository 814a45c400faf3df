// Writing gazette.idx and gazette.dat for the sysop's tools: .Z streams
// through libarchive's compress filter and the atomic replacement of both
// files. Only pack and import write; the reading commands do without it.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/news/news_files.h"
#include "tools/news/news_lock.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// "user:group" by name where the system knows them, else by number.
std::string owner_name(uid_t uid, gid_t gid) {
  const passwd* user = getpwuid(uid);
  const group* grp = getgrgid(gid);
  return (user ? std::string(user->pw_name) : std::to_string(uid)) + ":" +
         (grp ? std::string(grp->gr_name) : std::to_string(gid));
}

// A file created exclusively beside its final name and removed again unless
// it has been renamed into place.
class TempFile {
 public:
  TempFile() = default;
  ~TempFile() {
    if (fd_ >= 0) close(fd_);
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool create(const std::string& directory, const std::string& final_name,
              std::string* err) {
    std::string pattern =
        tool_join_path(directory, "." + final_name + ".XXXXXX");
    fd_ = mkstemp(pattern.data());
    if (fd_ < 0) {
      *err = "cannot create a temporary file in " +
             (directory.empty() ? std::string(".") : directory) + ": " +
             tool_system_reason();
      return false;
    }
    path_ = pattern;
    return true;
  }

  bool write_all(std::string_view bytes, std::string* err) {
    if (os_write_all(fd_, bytes)) return true;
    *err = "cannot write " + path_ + ": " + tool_system_reason();
    return false;
  }

  // Appends |length| bytes of the file |from| (named |from_path|) from
  // |offset| on: in the kernel where it can (copy_file_range), else read
  // and written in pieces.
  bool copy_from(int from, const std::string& from_path, uint64_t offset,
                 uint64_t length, std::string* err) {
    off_t in = off_t(offset);
    bool kernel = true;
    while (length > 0) {
      ssize_t n;
      if (kernel) {
        n = copy_file_range(from, &in, fd_, nullptr, std::size_t(length), 0);
        if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL ||
                      errno == EOPNOTSUPP)) {
          kernel = false;
          continue;
        }
      } else {
        char buffer[1 << 16];
        n = pread(from, buffer,
                  std::size_t(std::min<uint64_t>(length, sizeof buffer)), in);
        if (n > 0 && !write_all(std::string_view(buffer, std::size_t(n)), err))
          return false;
        if (n > 0) in += n;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && !kernel) {
        *err = "cannot read " + from_path + ": " + tool_system_reason();
        return false;
      }
      if (n < 0) {
        *err = "cannot write " + path_ + ": " + tool_system_reason();
        return false;
      }
      if (n == 0) {
        *err = "cannot read " + from_path + ": it ends early";
        return false;
      }
      length -= uint64_t(n);
    }
    return true;
  }

  // Gives the file the mode a new file would get (mkstemp makes it private,
  // but the door may run as another user than the sysop), or the mode, owner
  // and group of the file it replaces; flushes it to disk and closes it.
  // When the owner or group cannot be kept, |notes| gets a sentence.
  bool finish(const std::string& final_path, std::vector<std::string>* notes,
              std::string* err) {
    // Only a regular file hands on its mode and owner: a symbolic link
    // planted in its place must not give the news its target's.
    struct stat old;
    mode_t mode;
    if (lstat(final_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
      mode = old.st_mode & 07777;
      if (!keep_owner(final_path, old, notes, err)) return false;
    } else {
      mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    // After the owner: a change of owner clears the set-user-ID bits.
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
      *err = "cannot write " + path_ + ": " + tool_system_reason();
      return false;
    }
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) {
      *err = "cannot write " + path_ + ": " + tool_system_reason();
      return false;
    }
    return true;
  }

  // A BBS user's door must still read what root's crontab writes: the new
  // file takes the old one's owner and group. Only root may give a file
  // away; anyone may pass it to a group they belong to, so the group is
  // tried alone when both cannot be had.
  bool keep_owner(const std::string& final_path, const struct stat& old,
                  std::vector<std::string>* notes, std::string* err) {
    struct stat now;
    if (fstat(fd_, &now) != 0) {
      *err = "cannot write " + path_ + ": " + tool_system_reason();
      return false;
    }
    if (now.st_uid == old.st_uid && now.st_gid == old.st_gid) return true;
    if (fchown(fd_, old.st_uid, old.st_gid) == 0) return true;
    std::string reason = tool_system_reason();
    if (now.st_gid != old.st_gid && fchown(fd_, uid_t(-1), old.st_gid) == 0)
      now.st_gid = old.st_gid;
    if (notes)
      notes->push_back(
          final_path + ": the old file belonged to " +
          owner_name(old.st_uid, old.st_gid) + ", the new one belongs to " +
          owner_name(now.st_uid, now.st_gid) + " (" + reason +
          "; only root can keep the owner); its mode " +
          tool_format("%04o", unsigned(old.st_mode & 07777)) + " is kept");
    return true;
  }

  bool rename_to(const std::string& final_path, std::string* err) {
    if (rename(path_.c_str(), final_path.c_str()) != 0) {
      *err = "cannot rename " + path_ + " to " + final_path + ": " +
             tool_system_reason();
      return false;
    }
    path_.clear();
    return true;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

la_ssize_t append_to_string(struct archive*, void* target, const void* bytes,
                            std::size_t length) {
  static_cast<std::string*>(target)->append(static_cast<const char*>(bytes),
                                            length);
  return la_ssize_t(length);
}

}  // namespace

bool compress_article(const std::string& text, std::string* stream,
                      std::string* err) {
  stream->clear();
  std::unique_ptr<archive, int (*)(archive*)> a(archive_write_new(),
                                                archive_write_free);
  std::unique_ptr<archive_entry, void (*)(archive_entry*)> entry(
      archive_entry_new(), archive_entry_free);
  if (!a || !entry) {
    *err = "out of memory for the compressor";
    return false;
  }
  // A raw stream (no archive format around it), written unblocked so no
  // padding follows the last code.
  if (archive_write_add_filter_compress(a.get()) != ARCHIVE_OK ||
      archive_write_set_format_raw(a.get()) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(a.get(), 0) != ARCHIVE_OK ||
      archive_write_open(a.get(), stream, nullptr, append_to_string, nullptr) !=
          ARCHIVE_OK) {
    *err = std::string("cannot set up the compressor: ") +
           archive_error_string(a.get());
    return false;
  }
  archive_entry_set_filetype(entry.get(), AE_IFREG);
  archive_entry_set_size(entry.get(), la_int64_t(text.size()));
  if (archive_write_header(a.get(), entry.get()) != ARCHIVE_OK ||
      (!text.empty() && archive_write_data(a.get(), text.data(), text.size()) !=
                            la_ssize_t(text.size())) ||
      archive_write_close(a.get()) != ARCHIVE_OK) {
    const char* reason = archive_error_string(a.get());
    *err = std::string("cannot compress: ") + (reason ? reason : "unknown");
    return false;
  }
  return true;
}

bool write_news_files(const std::string& directory,
                      const std::vector<Article>& articles, std::string* err) {
  bool bad_input;
  return write_news_files(directory, articles, err, &bad_input, nullptr);
}

bool prepare_article(Article* article, std::string* why) {
  if (!clean_article(article, nullptr, why)) return false;
  std::string text = article_text(*article);
  if (text.size() > article_max_text_length) {
    *why = tool_format("its text is %zu bytes, more than the door reads (%zu)",
                       text.size(), article_max_text_length);
    return false;
  }
  if (!compress_article(text, &article->stream, why)) return false;
  if (article->stream.size() > article_max_stream_length) {
    *why = tool_format(
        "it compresses to %zu bytes, more than the door fetches (%" PRIu32 ")",
        article->stream.size(), article_max_stream_length);
    return false;
  }
  return true;
}

bool write_news_files(const std::string& directory,
                      const std::vector<Article>& articles, std::string* err,
                      bool* bad_input, std::vector<std::string>* notes,
                      const OldNews* old) {
  std::vector<NewsEntry> entries(articles.size());
  for (std::size_t i = 0; i < articles.size(); ++i) {
    if (articles[i].kept >= 0)
      entries[i].kept = articles[i].kept;
    else
      entries[i].article = &articles[i];
  }
  return write_news_entries(directory, entries, old, err, bad_input, notes);
}

bool write_news_entries(
    const std::string& directory, std::span<const NewsEntry> entries,
    const OldNews* old, std::string* err, bool* bad_input,
    std::vector<std::string>* notes,
    const std::function<void(std::string_view)>& index_piece) {
  *bad_input = true;
  if (entries.size() > std::size_t(index_max_records_written)) {
    *err = tool_format("%zu articles are more than a news index takes (%d)",
                       entries.size(), index_max_records_written);
    return false;
  }
  *bad_input = false;
  news_lock_remove_leftovers(directory);
  std::string data_path = news_file_path(directory, "gazette.dat");
  std::string index_path = news_file_path(directory, "gazette.idx");
  TempFile data;
  TempFile index;
  if (!data.create(directory, "gazette.dat", err) ||
      !index.create(directory, "gazette.idx", err))
    return false;

  // The index goes out in pieces of about 64 KiB.
  std::string index_bytes;
  index_bytes.reserve(1 << 16);
  auto add_record = [&](std::string_view record) {
    index_bytes += record;
    if (index_bytes.size() < (1 << 16)) return true;
    if (index_piece) index_piece(index_bytes);
    bool ok = index.write_all(index_bytes, err);
    index_bytes.clear();
    return ok;
  };
  // Articles kept from the old news go over as runs of the old data file,
  // copied in the kernel: one run for news that is only added to.
  uint64_t run_start = 0, run_length = 0;
  auto flush_run = [&]() {
    bool ok = run_length == 0 ||
              data.copy_from(old->data_fd(), old->data_path(), run_start,
                             run_length, err);
    run_length = 0;
    return ok;
  };
  auto too_large = [&](std::size_t i, std::string_view headline) {
    *bad_input = true;
    *err = tool_format("article %zu (\"%s\"): ", i + 1,
                       tool_text_for(stderr, headline.substr(0, 40))
                           .c_str()) +
           "the data file would pass 4 GiB";
    return false;
  };
  uint64_t offset = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].kept >= 0) {
      std::size_t k = std::size_t(entries[i].kept);
      uint32_t length = old->stream_length(k);
      // data_position holds the offset + 1 in 32 bits.
      if (offset + length > UINT32_MAX) return too_large(i, old->headline(k));
      uint64_t at = old->stream_offset(k);
      if (run_length > 0 && at != run_start + run_length && !flush_run())
        return false;
      if (run_length == 0) run_start = at;
      run_length += length;
      std::string_view bytes = old->record_bytes(k);
      bool ok;
      if (at == offset) {
        ok = add_record(bytes);
      } else {
        std::array<char, index_record_size> moved;
        std::copy(bytes.begin(), bytes.end(), moved.begin());
        index_write_u32(
            reinterpret_cast<unsigned char*>(&moved[index_position_offset]),
            article_data_position(offset));
        ok = add_record(std::string_view(moved.data(), moved.size()));
      }
      if (!ok) return false;
      offset += length;
      continue;
    }
    const Article& given = *entries[i].article;
    Article prepared;
    const Article* article = &given;
    std::string why;
    bool ok = true;
    if (given.stream.empty()) {
      prepared = given;
      article = &prepared;
      ok = prepare_article(&prepared, &why);
    } else if (given.stream.size() > article_max_stream_length) {
      why = tool_format(
          "it compresses to %zu bytes, more than the door fetches "
          "(%" PRIu32 ")",
          given.stream.size(), article_max_stream_length);
      ok = false;
    }
    if (!ok) {
      *bad_input = true;
      *err = tool_format("article %zu (\"%s\"): ", i + 1,
                         tool_text_for(stderr, given.headline.substr(0, 40))
                             .c_str()) +
             why;
      return false;
    }
    const std::string& stream = article->stream;
    if (offset + stream.size() > UINT32_MAX)
      return too_large(i, given.headline);
    if (!flush_run() || !data.write_all(stream, err)) return false;
    IndexRecord record{};
    record.reserved = article->mark;
    record.compressed_length = uint32_t(stream.size());
    record.data_position = article_data_position(offset);
    std::memcpy(record.headline, article->headline.data(),
                std::min(article->headline.size(),
                         std::size_t(index_max_headline_length)));
    std::array<unsigned char, index_record_size> bytes;
    index_record_encode(record, bytes);
    if (!add_record(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                     bytes.size())))
      return false;
    offset += stream.size();
  }
  if (index_piece) index_piece(index_bytes);
  if (!flush_run() || !index.write_all(index_bytes, err) ||
      !data.finish(data_path, notes, err) ||
      !index.finish(index_path, notes, err))
    return false;
  // The data file goes into place first. A door opens both files once when
  // a caller starts it, under a shared lock on the directory, and keeps
  // them for the session, so it never pairs an index with the other
  // refresh's data.
  if (!data.rename_to(data_path, err) || !index.rename_to(index_path, err))
    return false;
  UniqueFd dir(open(directory.empty() ? "." : directory.c_str(),
                    O_RDONLY | O_DIRECTORY));
  if (dir.get() >= 0) fsync(dir.get());  // best effort: the renames persist
  return true;
}
