// What gazette-tool import remembers between runs, in a small text file
// beside the news (gazette-import.state): each feed's ETag and Last-Modified
// for conditional requests, which articles of the news came from which
// feed, and which items --keep dropped while the feed still carried them.
// Losing the file costs one whole download of each feed and, at worst, an
// item re-added and dropped again in the same run. [import_state.cc]
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

// The state file's name inside the news directory.
constexpr const char* import_state_name = "gazette-import.state";

struct FeedState {
  std::string etag;           // the last 200 answer's ETag
  std::string last_modified;  // and its Last-Modified
  uint64_t options = 0;  // a hash of the options its articles were made with
  std::set<uint64_t> has;      // key hashes of its articles in the news
  std::set<uint64_t> dropped;  // key hashes of items --keep dropped
};

struct ImportState {
  // The fingerprint of gazette.idx as the import that wrote this state
  // left it; conditional requests are only made while the index is still
  // that one (another writer may have removed a feed's articles).
  uint64_t news = 0;
  std::map<std::string, FeedState> feeds;  // by address or path
};

// The hash that stands for an article's key in the state (FNV-1a, 64 bits).
uint64_t import_key_hash(std::string_view key);

// The fingerprint of |directory|'s gazette.idx (a hash of its bytes), 0 when
// there is none or it cannot be read.
uint64_t import_news_fingerprint(const std::string& directory);

// Reads the state of |directory| into |state|. No file is an empty state
// and true. False with |err| when the file is there but cannot be read or is
// not a state file; |state| is then empty, as with no file.
bool import_read_state(const std::string& directory, ImportState* state,
                       std::string* err);

// Parses the text of a state file into |state|: lines of a key and its
// value after a "gazette-import-state 1" line; "#" lines, blank lines and
// unknown keys are skipped, malformed hashes ignored. False (|state| empty)
// when the text does not start with that line.
bool import_parse_state(std::string_view text, ImportState* state);

// The text of |state| as the file holds it: hashes sorted, so that the
// same state gives the same bytes.
std::string import_state_text(const ImportState& state);

// Writes |state| to |directory| (a temporary file renamed into place,
// keeping an old file's mode, and its owner where allowed) unless the file
// already holds exactly that. False with |err| when it cannot be written.
bool import_write_state(const std::string& directory, const ImportState& state,
                        std::string* err);
