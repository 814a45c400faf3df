// The story of a news page: its main text without the site's menus,
// sidebars, comments and footers, laid out in paragraphs for the door.
// [import_extract.cc]
#pragma once

#include <string>
#include <string_view>

#include "tools/import/import_page_charset.h"

// The story of the page |html| (its bytes as fetched, |content_type| the
// HTTP header or ""), as plain UTF-8 text: paragraphs apart by an empty
// line, headings within the story on lines of their own, list items as
// lines starting "* ", entities decoded. The page's headline (its <h1>),
// navigation, menus, share buttons, related links, comments, cookie
// notices, figures with their captions, scripts and styles are left out.
// "" when nothing on the page reads as a story.
std::string import_extract_story(std::string_view html,
                                 std::string_view content_type);
