// One feed in an import run: fetched or read, parsed, and its items made
// the articles they would be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/import/import_list.h"
#include "tools/import/import_options.h"
#include "tools/import/import_report.h"
#include "tools/import/import_state.h"
#include "tools/news/news_files.h"

// One item on its way to the news files.
struct ImportCandidate {
  Article article;
  std::string key;
  int64_t order_date = 0;    // the item's date, or that of the item above it
  std::size_t position = 0;  // in the feed's document
  std::string link;          // the item's, UTF-8
  std::string text;          // its description, UTF-8
  std::string title;
  std::string from_line;  // the body's first line; "" under --no-from-line
};

// What a feed carries, for ranking an article of it by the item's date.
struct ImportCarried {
  bool dated = false;
  int64_t minute = 0;  // the item's date in minutes, as its date line has it
  std::size_t position = 0;
};

enum class ImportOutcome { read, not_modified, failed };

// One feed in this run.
struct ImportFeedRun {
  FeedEntry entry;
  ImportFeedSettings settings;
  uint64_t options_hash = 0;  // of what shapes its articles
  ImportOutcome outcome = ImportOutcome::failed;
  std::string error;
  bool unreadable = false;  // a feed file that cannot be opened or read
  std::string etag, last_modified;
  // A feed list line that named a list of feeds (OPML) in place of a
  // feed: its feeds once read (the run is then replaced by theirs); when
  // the list failed, the run stays, failed, and it may own any article.
  bool list = false;
  std::vector<FeedEntry> listed;
  std::vector<ImportCandidate> candidates;       // after --since and --max
  std::map<std::string, ImportCarried> carried;  // every item, by article key
};

// Fetches or reads the feed of |run| and parses it. A conditional request
// goes out when |conditions| hold validators. A feed list line naming an
// OPML file or address gets its feeds in |run|.listed instead.
void import_fetch_feed(const ImportOptions& options,
                       const FeedState* conditions, int64_t now,
                       ImportFeedRun* run, ImportReport* report);

// The key hashes of every item that the feeds read carry.
std::set<uint64_t> import_carried_hashes(
    const std::vector<ImportFeedRun>& runs);
