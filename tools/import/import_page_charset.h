// The character set a page is read in. [import_page_charset.cc]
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
