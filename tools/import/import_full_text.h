// --full-text: the pages that new items link to, fetched after the
// feeds, and their stories made the items' articles where they are whole.
#pragma once

#include <vector>

#include "tools/import/import_feed_run.h"
#include "tools/import/import_options.h"
#include "tools/import/import_report.h"
#include "tools/import/import_state.h"

// --full-text (the run's, or a feed's in a list): for the feeds that ask
// for it, fetches the page of each new item with a link and makes its story
// the item's article where it is clearly the whole of it. A page that
// cannot be fetched leaves the item as it is, with a note.
void import_whole_stories(std::vector<ImportFeedRun>* runs,
                          const ImportOptions& options,
                          const ImportState& state, ImportProgress* progress,
                          ImportReport* report);
