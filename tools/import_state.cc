// The import state file: a line-based text, read leniently (unknown lines
// are skipped, so later versions may add some) and written atomically.
#include "tools/import_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "tools/news_files.h"
#include "tools/tool_files.h"

namespace {

// The first line that is neither blank nor a "#" line must equal this exactly, or
// import_parse_state refuses the whole text; changing it makes every existing state file
// unreadable.
constexpr std::string_view magic = "gazette-import-state 1";

// Zero-padded because parse_hex takes nothing but 16 digits: 255 becomes "00000000000000ff". The
// 17th byte of the buffer holds the terminating NUL.
std::string hex(uint64_t value) {
  char text[17];
  snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// Accepts lower case only, as hex() writes it. On failure |*out| is left alone, so a field with a
// malformed value keeps what it had, 0 in a fresh state.
bool parse_hex(std::string_view word, uint64_t* out) {
  if (word.size() != 16) return false;
  uint64_t v = 0;
  for (char c : word) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (d < 0) return false;
    // Sixteen digits of four bits fill the 64 exactly, so no bit is shifted out.
    v = v << 4 | static_cast<uint64_t>(d);
  }
  *out = v;
  return true;
}

void add_hashes(std::string_view words, std::set<uint64_t>* to) {
  while (!words.empty()) {
    std::size_t space = words.find(' ');
    uint64_t value;
    // Without a space, substr(0, npos) takes the rest of the line. Two spaces in a row give an
    // empty word, which parse_hex refuses, so it is passed over.
    if (parse_hex(words.substr(0, space), &value)) to->insert(value);
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
}

// A value fit for one line of the file.
bool one_line(std::string_view value) {
  return value.find_first_of("\r\n") == std::string_view::npos;
}

// Writes at most eight hashes to a line and repeats |key| on each: nine hashes make two lines,
// which the parser merges back into one set. An empty set writes nothing.
void put_hashes(const char* key, const std::set<uint64_t>& hashes,
                std::string* out) {
  std::size_t on_line = 0;
  for (uint64_t h : hashes) {
    if (on_line == 0) *out += key;
    *out += ' ' + hex(h);
    if (++on_line == 8) {
      *out += '\n';
      on_line = 0;
    }
  }
  if (on_line > 0) *out += '\n';
}

}  // namespace

uint64_t import_key_hash(std::string_view key) {
  uint64_t h = 14695981039346656037ull;
  for (char c : key) {
    // Where char is signed, a byte above 0x7F would otherwise be sign-extended and flip the upper
    // bits of the hash too.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

uint64_t import_news_fingerprint(const std::string& directory) {
  std::string bytes, err;
  if (!load_file(news_file_path(directory, "gazette.idx"), &bytes, &err))
    return 0;
  // An empty index still gives a value other than the 0 that means "none": the starting constant,
  // xored with a size of 0.
  return import_key_hash(bytes) ^ bytes.size();
}

bool import_parse_state(std::string_view text, ImportState* state) {
  *state = ImportState{};
  bool known = false;
  FeedState* feed = nullptr;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // After a last line without a newline this is one past the size, which ends the loop.
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (!known) {
      if (line != magic) break;
      known = true;
      continue;
    }
    std::size_t space = line.find(' ');
    std::string_view key = line.substr(0, space);
    std::string_view value =
        space == std::string_view::npos ? "" : line.substr(space + 1);
    if (key == "news") {
      parse_hex(value, &state->news);
    } else if (key == "feed") {
      // The pointer stays good while feeds are added, since std::map does not move its entries. A
      // repeated address continues the same entry: its hashes add up and later single values
      // replace earlier ones. A "feed" line without an address sets null, so the lines under it
      // are skipped up to the next feed.
      feed = value.empty() ? nullptr : &state->feeds[std::string(value)];
    } else if (feed == nullptr) {
      continue;
    } else if (key == "options") {
      parse_hex(value, &feed->options);
    } else if (key == "etag") {
      feed->etag = value;
    } else if (key == "modified") {
      feed->last_modified = value;
    } else if (key == "has") {
      add_hashes(value, &feed->has);
    } else if (key == "dropped") {
      add_hashes(value, &feed->dropped);
    }
  }
  if (!known) *state = ImportState{};
  return known;
}

bool import_read_state(const std::string& directory, ImportState* state,
                       std::string* err) {
  *state = ImportState{};
  std::string path = tool_join_path(directory, import_state_name);
  struct stat st;
  // Only a missing file counts as an empty state. As lstat does not follow links, a link to
  // nowhere is not "missing" and goes on to load_file.
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  std::string text;
  if (!load_file(path, &text, err)) return false;
  if (!import_parse_state(text, state)) {
    *err = path + " is not a state file of gazette-tool import";
    return false;
  }
  return true;
}

std::string import_state_text(const ImportState& state) {
  std::string out =
      "# gazette-tool import: what the next run needs (\"gazette-tool help\n"
      "# import\" describes it). Removing this file is harmless.\n";
  out += std::string(magic) + '\n';
  out += "news " + hex(state.news) + '\n';
  for (const auto& [location, feed] : state.feeds) {
    // A line break in the address would make its tail read back as a line of its own, so the whole
    // feed is left out; an empty address would be read back as no feed.
    if (!one_line(location) || location.empty()) continue;
    // The options hash alone is not worth an entry.
    if (feed.etag.empty() && feed.last_modified.empty() && feed.has.empty() &&
        feed.dropped.empty())
      continue;
    out += "feed " + location + '\n';
    out += "options " + hex(feed.options) + '\n';
    // A value that does not fit on one line is dropped by itself; the rest of the feed is still
    // written.
    if (!feed.etag.empty() && one_line(feed.etag))
      out += "etag " + feed.etag + '\n';
    if (!feed.last_modified.empty() && one_line(feed.last_modified))
      out += "modified " + feed.last_modified + '\n';
    put_hashes("has", feed.has, &out);
    put_hashes("dropped", feed.dropped, &out);
  }
  return out;
}

bool import_write_state(const std::string& directory, const ImportState& state,
                        std::string* err) {
  std::string path = tool_join_path(directory, import_state_name);
  std::string text = import_state_text(state), old, ignored;
  struct stat st;
  // A symbolic link does not count as an old file: the rename below replaces the link itself, and
  // the new file gets the default mode.
  bool had = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (had && load_file(path, &old, &ignored) && old == text) return true;
  // In the same directory, because rename cannot cross file systems. mkstemp fills in the X's in
  // place, so |temp| then holds the real name for rename and unlink.
  std::string temp = tool_join_path(
      directory, "." + std::string(import_state_name) + ".XXXXXX");
  UniqueFd fd(mkstemp(temp.data()));
  if (fd.get() < 0) {
    *err = "cannot create a temporary file beside " + path + ": " +
           tool_system_reason();
    return false;
  }
  bool ok = true;
  // write may take only part of the bytes; the loop goes on with what is left, and retries when a
  // signal interrupted it.
  for (std::string_view rest = text; ok && !rest.empty();) {
    ssize_t n = write(fd.get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  if (ok) {
    // mkstemp creates the file readable by its owner only, so the mode has to be set. The umask
    // can only be read by setting it, hence the second call that puts it back; a mask of 027 turns
    // 0644 into 0640.
    mode_t mode = had ? st.st_mode & 07777 : 0644 & ~[] {
      mode_t mask = umask(0);
      umask(mask);
      return mask;
    }();
    ok = fchmod(fd.get(), mode) == 0;
    if (ok && had) (void)!fchown(fd.get(), st.st_uid, st.st_gid);
  }
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok) ok = fsync(fd.get()) == 0;
  if (!fd.close_now()) ok = false;
  // Until the rename succeeds the old file is untouched; after any earlier failure it is not even
  // tried, and the temporary file is removed.
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    *err = "cannot write " + path + ": " + tool_system_reason();
    unlink(temp.c_str());
    return false;
  }
  return true;
}
