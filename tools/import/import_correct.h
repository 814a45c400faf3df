// Corrections: an item already in the news that its feed now carries with
// another title or text, or a newer date, replaces its article.
// [import_correct.cc]
#pragma once

#include "tools/import/import_entry.h"
#include "tools/import/import_feed_run.h"
#include "tools/news/news_files.h"

// Whether the item |c| corrects |there|, the article of the news with the
// same key (its first part read; |there|.kept its record in |old|): a
// headline other than the one written, a newer date, or (unless
// |text_from_page|, for an article whose text was fetched from the item's
// page and so is not the feed's) a text other than the one written, the
// line naming the feed and date aside (an older date alone is no
// correction). When
// it does, |*corrected| is the item's article made ready to write
// (prepare_article). False, and nothing to replace, when the item is as it
// was written, is older, cannot be written, or the article there does not
// decode.
bool import_corrects(const ImportCandidate& c, const ImportEntry& there,
                     const OldNews& old, bool text_from_page,
                     Article* corrected);

// The cheap half of import_corrects, from the first parts alone: whether
// |c|'s headline (cleaned as it would be written) differs from that of
// |there| or |c| is dated later. For deciding, before the news is read
// under the lock, which items of a --full-text feed get their page again.
bool import_retitled(const ImportCandidate& c, const ImportEntry& there);
