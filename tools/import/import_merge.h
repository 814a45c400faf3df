// Merging what the feeds gave into the news there: which articles stay,
// which are new, and what the state records for the next run.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/import/import_entry.h"
#include "tools/import/import_feed_run.h"
#include "tools/import/import_keep.h"
#include "tools/import/import_options.h"
#include "tools/import/import_report.h"
#include "tools/import/import_state.h"
#include "tools/news/news_files.h"

// The feeds that answered 304 although some of their articles (by the
// state's record) are not in |existing|: another writer replaced the news
// after the fetch. Their next request is made whole.
std::set<std::string> import_stale_feeds(
    const std::vector<ImportEntry>& existing,
    const std::vector<ImportFeedRun>& runs, const ImportState& state);

// The news after this run: the articles there (all of them with --append,
// else those of feeds that failed or were not modified), the new ones on
// top, --keep applied. |state| is brought up to date, its articles aside.
// |old| holds the articles there (for a first part not yet read).
std::vector<ImportEntry> import_merge(std::vector<ImportEntry> existing,
                                      const std::vector<ImportFeedRun>& runs,
                                      const ImportOptions& options,
                                      const OldNews* old, ImportState* state,
                                      ImportReport* report,
                                      ImportMergeCounts* counts);
