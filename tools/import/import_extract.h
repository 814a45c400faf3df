// The story of a news page: its main text without the site's menus,
// sidebars, comments and footers, laid out in paragraphs for the door.
// [import_extract.cc]
#pragma once

#include <string>
#include <string_view>

// The character set |html| is read in, as browsers choose it: the charset
// of the HTTP |content_type| ("text/html; charset=UTF-8") when it names
// one, else the one the page declares in a <meta> among its first 4096
// bytes, else UTF-8 when the page is valid UTF-8 and windows-1252 when it
// is not. The labels "iso-8859-1", "latin1" and "us-ascii" read as
// windows-1252 (its superset, which is what such pages hold); the name comes
// back in lower case.
std::string import_extract_charset(std::string_view html,
                                   std::string_view content_type);

// The story of the page |html| (its bytes as fetched, |content_type| the
// HTTP header or ""), as plain UTF-8 text: paragraphs apart by an empty
// line, headings within the story on lines of their own, list items as
// lines starting "* ", entities decoded. The page's headline (its <h1>),
// navigation, menus, share buttons, related links, comments, cookie
// notices, figures with their captions, scripts and styles are left out.
// "" when nothing on the page reads as a story.
std::string import_extract_story(std::string_view html,
                                 std::string_view content_type);
