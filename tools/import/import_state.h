// What gazette-tool import remembers between runs, in a small text file
// beside the news (gazette-import.state): each feed's ETag and Last-Modified
// for conditional requests, which articles of the news came from which
// feed, and which items --keep dropped while the feed still carried them.
// It also describes each article of the news as the last import wrote it,
// so that the next one need not decode them. Losing the file costs one
// whole download of each feed, one decoding of each article's first part
// and, at worst, an item re-added and dropped again in the same run.
// [import_state.cc]
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The state file's name inside the news directory.
constexpr const char* import_state_name = "gazette-import.state";

struct FeedState {
  std::string etag;           // the last 200 answer's ETag
  std::string last_modified;  // and its Last-Modified
  uint64_t options = 0;  // a hash of the options its articles were made with
  std::set<uint64_t> has;      // key hashes of its articles in the news
  std::set<uint64_t> dropped;  // key hashes of items --keep dropped
  // While the feed fails: the time (Unix seconds) of the first run it
  // failed in, the runs it has failed in since, and when --quiet last told
  // of it; failing_since 0 while it is read.
  int64_t failing_since = 0;
  uint64_t failing_runs = 0;
  int64_t failing_told = 0;
};

// What import needs of one article of the news, as its first part tells.
struct ImportArticle {
  uint64_t key = 0;        // import_key_hash of its key
  bool from_feed = false;  // article_from_feed
  bool dated = false;      // its first line begins with a UTC date,
  int64_t minute = 0;      // this minute
  bool operator==(const ImportArticle&) const = default;
};

// The news files as the import that wrote a state left them.
struct ImportNewsId {
  uint64_t index = 0;      // import_index_fingerprint of gazette.idx
  uint64_t data_size = 0;  // gazette.dat's size
  int64_t data_mtime = 0;  // and modification time, in nanoseconds
  bool operator==(const ImportNewsId&) const = default;
};

struct ImportState {
  // The fingerprint of gazette.idx as the import that wrote this state
  // left it; conditional requests are only made while the index is still
  // that one (another writer may have removed a feed's articles).
  uint64_t news = 0;
  // A state written before the articles were recorded: its |news| is the
  // fingerprint of the older kind (import_legacy_news_fingerprint).
  bool legacy = true;
  // The articles of the news in index order, valid for the news files
  // |articles_of| names (an "articles" line and its "article" lines read
  // whole and agreeing; else |articles_of| is all 0 and |articles| empty).
  ImportNewsId articles_of;
  std::vector<ImportArticle> articles;
  std::map<std::string, FeedState> feeds;  // by address or path
};

// The hash that stands for an article's key in the state (FNV-1a, 64 bits).
uint64_t import_key_hash(std::string_view key);

// A fingerprint of the bytes of an index: a 64-bit hash of them (never 0)
// that reads eight bytes a step, so that 3 MB of index cost a fraction of
// a millisecond: four lanes of multiply-and-rotate rounds over 32-byte
// blocks, the last bytes one at a time, then the lanes and the length
// mixed well.
uint64_t import_index_fingerprint(std::span<const unsigned char> bytes);

// The same fingerprint of bytes handed over in pieces of any length.
class ImportIndexHash {
 public:
  void add(std::span<const unsigned char> bytes);
  void add(std::string_view bytes) {
    add({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
  }
  uint64_t finish() const;
  uint64_t length() const { return length_; }

 private:
  static constexpr uint64_t p1 = 0x9E3779B185EBCA87ull;
  static constexpr uint64_t p2 = 0xC2B2AE3D27D4EB4Full;
  static uint64_t rotl(uint64_t x, int r) { return x << r | x >> (64 - r); }
  void round(const unsigned char* block);
  uint64_t lane_[4] = {p1 + p2, p2, 0, 0 - p1};
  unsigned char pending_[32] = {};  // the bytes after the last whole block
  std::size_t pending_size_ = 0;
  uint64_t length_ = 0;
};

// The fingerprint of |directory|'s gazette.idx (import_index_fingerprint),
// 0 when there is none or it cannot be read.
uint64_t import_news_fingerprint(const std::string& directory);

// The fingerprint that states written before the articles were recorded
// hold: FNV-1a of the index's bytes, xor its size; 0 as above.
uint64_t import_legacy_news_fingerprint(const std::string& directory);

// The news files as |id| names them: the fingerprint of |index| (the bytes
// of gazette.idx) and the size and time of gazette.dat, open as |data_fd|.
// False when that cannot be looked at.
bool import_news_id(std::span<const unsigned char> index, int data_fd,
                    ImportNewsId* id);

// Only gazette.dat's part of that (its size and time) in |directory|.
bool import_data_file_id(const std::string& directory, ImportNewsId* id);

// The same of the news files in |directory|; false when there are none or
// they cannot be read.
bool import_news_id_of(const std::string& directory, ImportNewsId* id);

// Reads the state of |directory| into |state|; its articles only when
// |with_articles| (else the file is read only as far as them, which it
// holds last, and they are left out as though invalid). No file is
// an empty state and true. False with |err| when the file is there but
// cannot be read or is not a state file; |state| is then empty, as with no
// file.
bool import_read_state(const std::string& directory, ImportState* state,
                       std::string* err, bool with_articles = true);

// Parses the text of a state file into |state|: lines of a key and its
// value after a "gazette-import-state 2" line (or 1: a file written before
// values were escaped, read as it is); "#" lines, blank lines and
// unknown keys are skipped, malformed hashes ignored; articles that do not
// read whole (a malformed one, fewer or more than their count) are left
// out altogether, and without |with_articles| the text ends at them. False
// (|state| empty) when the text does not start with that line.
bool import_parse_state(std::string_view text, ImportState* state,
                        bool with_articles = true);

// The text of |state| as the file holds it: hashes sorted, so that the
// same state gives the same bytes; any bytes in a feed's location, ETag
// and Last-Modified, escaped where a line could not hold them, so that
// parsing the text gives |state| back.
std::string import_state_text(const ImportState& state);

// Writes |state| to |directory| (a temporary file renamed into place,
// keeping an old file's mode, and its owner where allowed) unless the file
// already holds exactly that. False with |err| when it cannot be written.
bool import_write_state(const std::string& directory, const ImportState& state,
                        std::string* err);
