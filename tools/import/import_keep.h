// Ranking the articles of the news being made by how new they are, and
// what keeps it within bounds: --keep, the index's limit, and the note on
// long headlines.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "tools/import/import_entry.h"
#include "tools/import/import_feed_run.h"
#include "tools/import/import_options.h"
#include "tools/import/import_report.h"
#include "tools/news/news_files.h"

// What the merge did, for the messages and the summary.
struct ImportMergeCounts {
  std::size_t fresh = 0;    // new articles written
  std::size_t updated = 0;  // articles there replaced by a corrected item
  std::size_t dropped = 0;  // articles dropped, that the news had or that
                            // were new and not dropped before
  std::size_t total = 0;
  bool changed = false;
  // Feeds answered 304 whose articles are not all in the news (another
  // writer replaced it meanwhile): their next request is unconditional.
  std::set<std::string> stale;
};

// Gives each entry its rank: dated articles by their date (the item's, for
// one a feed still carries), then undated ones a feed carries in feed order,
// then other undated ones in file order; one packed by hand counts as new
// as the article below it in the file.
void import_rank_entries(std::vector<ImportEntry>* entries,
                         const std::vector<ImportFeedRun>& runs);

// Applies each feed's own --keep, then the run's.
void import_apply_keep(std::vector<ImportEntry>* entries,
                       const std::vector<ImportFeedRun>& runs,
                       const ImportOptions& options, const OldNews* old,
                       ImportReport* report, ImportMergeCounts* counts);

// Removes the oldest beyond what an index takes, feed articles first.
void import_cap_articles(std::vector<ImportEntry>* entries,
                         ImportReport* report, ImportMergeCounts* counts);

// Headlines of new articles longer than the door's list shows, per feed.
void import_note_long_headlines(const std::vector<ImportEntry>& entries,
                                const std::vector<ImportFeedRun>& runs,
                                ImportReport* report);
