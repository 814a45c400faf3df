// HTML's named character references ("&nbsp;", "&eacute;", "&hellip;"),
// which feeds use as if XML declared them. [import_entities.cc]
#pragma once

#include <string_view>

// The characters HTML's named reference |name| ("nbsp", without "&" and
// ";", case counting) stands for: one code point in |first|, |second| the
// next or 0. False when HTML has no reference of that name.
bool import_html_entity(std::string_view name, char32_t* first,
                        char32_t* second);
