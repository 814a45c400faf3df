// gazette-tool import's options: the run's, and those in force for one
// feed (its own from a feed list, else the run's).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/import/import_fetch.h"
#include "tools/import/import_list.h"
#include "tools/news/news_lock.h"

struct ImportOptions {
  std::string directory = ".";
  bool append = false;
  bool replace = false;       // --replace: the news there may go (kept as .old)
  std::size_t max_items = 0;  // 0: all
  bool has_since = false;
  int64_t since = 0;
  std::size_t keep = 0;  // 0: all
  bool keep_all_sources = false;
  std::size_t headline_length = 80;
  bool headline_length_given = false;
  bool all_or_nothing = false;
  bool quiet = false;
  int lock_wait = news_lock_default_wait_seconds;
  bool full_text = false;
  bool from_line = true;  // "From HOST" under a whole story
  std::string log;
  FetchLimits limits;
  std::vector<std::string> lists;  // --feeds
  std::vector<FeedEntry> feeds;
};

// The options in force for one feed: its own, else the run's.
struct ImportFeedSettings {
  std::size_t max_items = 0;
  bool has_since = false;
  int64_t since = 0;
  std::size_t headline_length = 80;
  bool headline_length_given = false;
  std::size_t keep = 0;  // its own --keep; 0: none
  std::string name;
  bool full_text = false;  // whole stories for its new items
};

// Parses import's arguments (argv[0] is "import") into |options|, reading
// the feed lists that --feeds names. False with the exit status in |status|
// when the run ends here: tool_exit_ok after the help was written to |out|,
// tool_exit_usage (the message and a pointer to the help on |err|) for a
// wrong command line, a bad feed list or no feed, tool_exit_file_error for
// a feed list that cannot be read.
bool import_parse_options(int argc, char** argv, ImportOptions* options,
                          FILE* out, FILE* err, int* status);

ImportFeedSettings import_feed_settings(const FeedEntry& entry,
                                        const ImportOptions& options);

// A hash of what shapes a feed's articles and what is kept of them: a
// conditional request is made only while these are as they were.
uint64_t import_options_hash(const ImportFeedSettings& s,
                             const ImportOptions& options);

// Whether some feed asks for whole stories (and so the news is looked at
// before the fetching).
bool import_any_full_text(const ImportOptions& options);
