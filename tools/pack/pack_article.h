// One text file made an article for pack: its encoding named or guessed,
// its text in code page 437 with what the door would misread changed, its
// date line.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/import/import_text.h"
#include "tools/news/news_files.h"

// The encoding an --encoding value names; false for none of them.
bool parse_encoding(std::string_view name, TextEncoding* encoding);

// The date line's date for a file changed at |st|'s time ("Sun 03 Jan 2027").
std::string file_date(const struct stat& st);

// Turns one file's bytes into an article under the date and source line
// |first_part|. False with |err| when the door could not show it; |notes|
// gets what was changed on the way.
bool parse_article(std::string bytes, std::optional<TextEncoding> encoding,
                   const std::string& first_part, Article* article,
                   std::vector<std::string>* notes, std::string* err);
