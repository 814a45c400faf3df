// The import state file: a line-based text, read leniently (unknown lines
// are skipped, so later versions may add some) and written atomically.
#include "tools/import/import_state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"

namespace {

// The first line. Version 2 escapes the bytes a line cannot hold in the
// values of "feed", "etag" and "modified" (escaped_value); version 1 held
// them as they were and is still read.
constexpr std::string_view magic = "gazette-import-state 2";
constexpr std::string_view magic_v1 = "gazette-import-state 1";

std::string hex(uint64_t value) {
  char text[17];
  snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

// The value of each lower-case hex digit; 16 for any other byte.
constexpr std::array<unsigned char, 256> hex_digits = [] {
  std::array<unsigned char, 256> digits{};
  digits.fill(16);
  for (int c = '0'; c <= '9'; ++c) digits[c] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c)
    digits[c] = static_cast<unsigned char>(c - 'a' + 10);
  return digits;
}();

bool parse_hex(std::string_view word, uint64_t* out) {
  if (word.size() != 16) return false;
  uint64_t v = 0;
  unsigned bad = 0;
  for (char c : word) {
    unsigned d = hex_digits[static_cast<unsigned char>(c)];
    bad |= d;
    v = v << 4 | (d & 15);
  }
  if (bad & 16) return false;
  *out = v;
  return true;
}

void put_hex(uint64_t value, std::string* out) {
  char text[16];
  for (int i = 15; i >= 0; --i, value >>= 4)
    text[i] = "0123456789abcdef"[value & 15];
  out->append(text, 16);
}

void add_hashes(std::string_view words, std::set<uint64_t>* to) {
  while (!words.empty()) {
    std::size_t space = words.find(' ');
    uint64_t value;
    if (parse_hex(words.substr(0, space), &value)) to->insert(value);
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
}

// A whole number in decimal, optionally negative.
bool parse_decimal(std::string_view word, int64_t* out) {
  bool negative = !word.empty() && word[0] == '-';
  if (negative) word.remove_prefix(1);
  if (word.empty() || word.size() > 19) return false;
  int64_t v = 0;
  for (char c : word) {
    if (c < '0' || c > '9' || v > (INT64_MAX - (c - '0')) / 10) return false;
    v = v * 10 + (c - '0');
  }
  *out = negative ? -v : v;
  return true;
}

// One article of an "article" line: its key hash in 16 hex digits, "f"
// (from a feed) or "p" (packed by hand), then the minute of its date line
// when it has one.
bool parse_article(std::string_view word, ImportArticle* article) {
  if (word.size() < 17 || !parse_hex(word.substr(0, 16), &article->key))
    return false;
  if (word[16] != 'f' && word[16] != 'p') return false;
  article->from_feed = word[16] == 'f';
  article->dated = word.size() > 17;
  article->minute = 0;
  return !article->dated || parse_decimal(word.substr(17), &article->minute);
}

// Reads the articles of one "article" line onto |to|; false at a malformed
// one.
bool add_articles(std::string_view words, std::vector<ImportArticle>* to) {
  while (!words.empty()) {
    std::size_t space = words.find(' ');
    ImportArticle article;
    if (!parse_article(words.substr(0, space), &article)) return false;
    to->push_back(article);
    if (space == std::string_view::npos) break;
    words.remove_prefix(space + 1);
  }
  return true;
}

// The "articles" line's fields: the index fingerprint, the count, the data
// file's size and time.
bool parse_articles_line(std::string_view value, ImportNewsId* id,
                         std::size_t* count) {
  std::string_view field[4];
  for (std::string_view& f : field) {
    std::size_t space = value.find(' ');
    f = value.substr(0, space);
    value = space == std::string_view::npos ? std::string_view()
                                            : value.substr(space + 1);
  }
  int64_t n, size;
  if (!value.empty() || !parse_hex(field[0], &id->index) ||
      !parse_decimal(field[1], &n) || n < 0 ||
      !parse_decimal(field[2], &size) || size < 0 ||
      !parse_decimal(field[3], &id->data_mtime))
    return false;
  *count = static_cast<std::size_t>(n);
  id->data_size = static_cast<uint64_t>(size);
  return true;
}

// |value| as a line of the file holds it: a backslash and every control
// byte (NUL, CR, LF, the others and DEL) as "\xHH"; all else as it is.
std::string escaped_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || b == '\\') {
      out += "\\x";
      out += "0123456789abcdef"[b >> 4];
      out += "0123456789abcdef"[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// The reverse of escaped_value; a backslash not followed by "x" and two
// hex digits stays as it is.
std::string unescaped_value(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      unsigned high = hex_digits[static_cast<unsigned char>(text[i + 2])];
      unsigned low = hex_digits[static_cast<unsigned char>(text[i + 3])];
      if (high < 16 && low < 16) {
        out += static_cast<char>(high << 4 | low);
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A "failing" line: since when (Unix time), how many runs, when last told.
bool parse_failing(std::string_view value, FeedState* feed) {
  int64_t field[3];
  for (int64_t& f : field) {
    std::size_t space = value.find(' ');
    if (!parse_decimal(value.substr(0, space), &f) || f < 0) return false;
    value = space == std::string_view::npos ? std::string_view()
                                            : value.substr(space + 1);
  }
  if (!value.empty() || field[0] == 0 || field[1] == 0) return false;
  feed->failing_since = field[0];
  feed->failing_runs = static_cast<uint64_t>(field[1]);
  feed->failing_told = field[2];
  return true;
}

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
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

namespace {

// Feeds the file |path| to |add| in pieces of 64 KiB, read into one
// buffer (neither mapped nor held whole: the index of large news is 3 MB),
// until its end or until |add| returns false.
bool read_in_pieces(
    const std::string& path,
    const std::function<bool(std::span<const unsigned char>)>& add) {
  // Only a regular file: opening a FIFO planted here must not wait for a
  // writer that never comes.
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  std::vector<unsigned char> buffer(64 << 10);
  while (true) {
    std::size_t got = 0;
    while (got < buffer.size()) {
      ssize_t n = read(fd.get(), buffer.data() + got, buffer.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (!add(std::span<const unsigned char>(buffer.data(), got)) ||
        got < buffer.size())
      return true;
  }
}

}  // namespace

void ImportIndexHash::round(const unsigned char* block) {
  for (int k = 0; k < 4; ++k) {
    uint64_t word;
    std::memcpy(&word, block + 8 * k, 8);
    lane_[k] = rotl(lane_[k] + word * p2, 31) * p1;
  }
}

void ImportIndexHash::add(std::span<const unsigned char> bytes) {
  const unsigned char* p = bytes.data();
  std::size_t n = bytes.size(), at = 0;
  length_ += n;
  if (pending_size_ > 0) {
    std::size_t take = std::min(n, sizeof pending_ - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    at = take;
    if (pending_size_ < sizeof pending_) return;
    round(pending_);
    pending_size_ = 0;
  }
  for (; at + 32 <= n; at += 32) round(p + at);
  std::memcpy(pending_, p + at, n - at);
  pending_size_ = n - at;
}

uint64_t ImportIndexHash::finish() const {
  uint64_t h = rotl(lane_[0], 1) + rotl(lane_[1], 7) + rotl(lane_[2], 12) +
               rotl(lane_[3], 18);
  for (std::size_t i = 0; i < pending_size_; ++i)
    h = (h ^ pending_[i]) * 1099511628211ull;
  h ^= length_;
  h ^= h >> 33;
  h *= p2;
  h ^= h >> 29;
  h *= p1;
  h ^= h >> 32;
  return h == 0 ? 1 : h;
}

uint64_t import_index_fingerprint(std::span<const unsigned char> bytes) {
  ImportIndexHash hash;
  hash.add(bytes);
  return hash.finish();
}

uint64_t import_news_fingerprint(const std::string& directory) {
  ImportIndexHash hash;
  if (!read_in_pieces(news_file_path(directory, "gazette.idx"),
                      [&](std::span<const unsigned char> piece) {
                        hash.add(piece);
                        return true;
                      }))
    return 0;
  return hash.finish();
}

uint64_t import_legacy_news_fingerprint(const std::string& directory) {
  uint64_t h = import_key_hash(""), size = 0;
  if (!read_in_pieces(news_file_path(directory, "gazette.idx"),
                      [&](std::span<const unsigned char> piece) {
                        for (unsigned char c : piece) {
                          h ^= c;
                          h *= 1099511628211ull;
                        }
                        size += piece.size();
                        return true;
                      }))
    return 0;
  return h ^ size;
}

namespace {

// gazette.dat's part of an ImportNewsId, from the open file |data_fd|.
bool data_file_id(int data_fd, ImportNewsId* id) {
  struct stat st;
  if (data_fd < 0 || fstat(data_fd, &st) != 0) return false;
  id->data_size = static_cast<uint64_t>(st.st_size);
  id->data_mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                   st.st_mtim.tv_nsec;
  return true;
}

}  // namespace

bool import_news_id(std::span<const unsigned char> index, int data_fd,
                    ImportNewsId* id) {
  if (!data_file_id(data_fd, id)) return false;
  id->index = import_index_fingerprint(index);
  return true;
}

bool import_data_file_id(const std::string& directory, ImportNewsId* id) {
  UniqueFd data(open(news_file_path(directory, "gazette.dat").c_str(),
                     O_RDONLY | O_CLOEXEC));
  return data_file_id(data.get(), id);
}

bool import_news_id_of(const std::string& directory, ImportNewsId* id) {
  UniqueFd data(open(news_file_path(directory, "gazette.dat").c_str(),
                     O_RDONLY | O_CLOEXEC));
  if (!data_file_id(data.get(), id)) return false;
  id->index = import_news_fingerprint(directory);
  return id->index != 0;
}

bool import_parse_state(std::string_view text, ImportState* state,
                        bool with_articles) {
  *state = ImportState{};
  bool known = false, escaped = false;
  // A value of this file's version as it was before it was written.
  auto value_of = [&](std::string_view value) {
    return escaped ? unescaped_value(value) : std::string(value);
  };
  FeedState* feed = nullptr;
  // The articles read whole so far, and how many the "articles" line said.
  bool articles_ok = true, articles_seen = false;
  std::size_t articles_count = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    if (!known) {
      if (line != magic && line != magic_v1) break;
      known = true;
      escaped = line == magic;
      continue;
    }
    std::size_t space = line.find(' ');
    std::string_view key = line.substr(0, space);
    std::string_view value =
        space == std::string_view::npos ? "" : line.substr(space + 1);
    if (key == "news") {
      parse_hex(value, &state->news);
    } else if (key == "articles") {
      state->legacy = false;
      feed = nullptr;
      if (!with_articles) break;
      articles_ok = articles_ok && !articles_seen &&
                    parse_articles_line(value, &state->articles_of,
                                        &articles_count);
      // (Each article takes at least 18 bytes of the text: no count in a
      // damaged file reserves more than the text can hold.)
      if (articles_ok)
        state->articles.reserve(std::min(articles_count, text.size() / 18));
      articles_seen = true;
    } else if (key == "article") {
      articles_ok = articles_ok && articles_seen && feed == nullptr &&
                    add_articles(value, &state->articles);
    } else if (key == "feed") {
      feed = value.empty() ? nullptr : &state->feeds[value_of(value)];
    } else if (feed == nullptr) {
      continue;
    } else if (key == "options") {
      parse_hex(value, &feed->options);
    } else if (key == "etag") {
      feed->etag = value_of(value);
    } else if (key == "modified") {
      feed->last_modified = value_of(value);
    } else if (key == "failing") {
      FeedState read;
      if (parse_failing(value, &read)) {
        feed->failing_since = read.failing_since;
        feed->failing_runs = read.failing_runs;
        feed->failing_told = read.failing_told;
      }
    } else if (key == "has") {
      add_hashes(value, &feed->has);
    } else if (key == "dropped") {
      add_hashes(value, &feed->dropped);
    }
  }
  if (!known) *state = ImportState{};
  if (!articles_ok || state->articles.size() != articles_count) {
    state->articles.clear();
    state->articles_of = ImportNewsId{};
  }
  return known;
}

bool import_read_state(const std::string& directory, ImportState* state,
                       std::string* err, bool with_articles) {
  *state = ImportState{};
  std::string path = tool_join_path(directory, import_state_name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 && errno == ENOENT) return true;
  if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *err = path + " is not a regular file" +
           (S_ISFIFO(st.st_mode) ? " (a FIFO)" : "");
    return false;
  }
  // Up to the articles, which the file holds last, unless they are needed.
  std::string text;
  if (with_articles) text.reserve(static_cast<std::size_t>(st.st_size));
  bool read = read_in_pieces(path, [&](std::span<const unsigned char> piece) {
    std::size_t from = text.size() < 10 ? 0 : text.size() - 10;
    text.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return with_articles || text.find("\narticles ", from) == std::string::npos;
  });
  if (!read) {
    *err = "cannot read " + path + ": " +
           (errno == EINVAL ? std::string("it is not a regular file")
                            : tool_system_reason());
    return false;
  }
  if (!import_parse_state(text, state, with_articles)) {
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
    if (location.empty()) continue;
    if (feed.etag.empty() && feed.last_modified.empty() && feed.has.empty() &&
        feed.dropped.empty() && feed.failing_since == 0)
      continue;
    out += "feed " + escaped_value(location) + '\n';
    out += "options " + hex(feed.options) + '\n';
    if (!feed.etag.empty()) out += "etag " + escaped_value(feed.etag) + '\n';
    if (!feed.last_modified.empty())
      out += "modified " + escaped_value(feed.last_modified) + '\n';
    if (feed.failing_since != 0)
      out +=
          tool_format("failing %" PRId64 " %" PRIu64 " %" PRId64 "\n",
                      feed.failing_since, feed.failing_runs, feed.failing_told);
    put_hashes("has", feed.has, &out);
    put_hashes("dropped", feed.dropped, &out);
  }
  // The articles last: a reader that does not need them stops there.
  const ImportNewsId& of = state.articles_of;
  out += tool_format("articles %s %zu %" PRIu64 " %" PRId64 "\n",
                     hex(of.index).c_str(), state.articles.size(),
                     of.data_size, of.data_mtime);
  out.reserve(out.size() + state.articles.size() * 30);
  std::size_t on_line = 0;
  for (const ImportArticle& article : state.articles) {
    if (on_line == 0) out += "article";
    out += ' ';
    put_hex(article.key, &out);
    out += article.from_feed ? 'f' : 'p';
    if (article.dated) {
      char minute[24];
      out.append(minute,
                 std::to_chars(minute, minute + sizeof minute, article.minute)
                     .ptr);
    }
    if (++on_line == 8) {
      out += '\n';
      on_line = 0;
    }
  }
  if (on_line > 0) out += '\n';
  return out;
}

bool import_write_state(const std::string& directory, const ImportState& state,
                        std::string* err) {
  std::string path = tool_join_path(directory, import_state_name);
  std::string text = import_state_text(state), old, ignored;
  struct stat st;
  bool had = lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  if (had && static_cast<std::size_t>(st.st_size) == text.size() &&
      load_file(path, &old, &ignored) && old == text)
    return true;
  OsReplaceStep failed;
  if (os_replace_file(path, text, &failed)) return true;
  *err = (failed == OsReplaceStep::create
              ? "cannot create a temporary file beside "
              : "cannot write ") +
         path + ": " + tool_system_reason();
  return false;
}
