// Reading the news already there for import, as far as the merge needs
// it: the state's record of its articles where it still holds, else the
// decoded first parts.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tools/import/import_entry.h"
#include "tools/import/import_state.h"
#include "tools/news/news_files.h"

// The articles of |old| for the merge, each with its record number and what
// its first part tells; the article itself (headline, first part, mark)
// and its key only where the first part was decoded. When |state|
// describes these very files, only the first parts of articles
// whose key hash is in |wanted| are decoded: an article whose key hash is
// none of them has none of those keys. Otherwise, and when a decoded one
// disagrees with the state, every first part is decoded. False with |err|
// as read_first_parts.
bool import_read_present(const OldNews& old, const ImportState& state,
                         const std::set<uint64_t>& wanted,
                         std::vector<ImportEntry>* present, std::string* err);
