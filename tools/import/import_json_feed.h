// JSON Feed read into plain items, as import_parse_feed reads the XML
// kinds. [import_json_feed.cc]
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tools/import/import_feed.h"

// True when |document| (after a byte order mark and blanks) starts with "{".
bool import_is_json_feed(std::string_view document);

// Reads a JSON Feed 1.0 or 1.1 into |feed|, at most |most_items| items.
// False with |err| ("malformed JSON: ... at line 2, column 5", "not a JSON
// Feed ...", "JSON Feed without \"items\"").
bool import_parse_json_feed(std::string_view document, Feed* feed,
                            std::string* err, std::size_t most_items);
