// UTF-8 to code page 437: one character decoded, and its byte or stand-in.
#include "cp437/cp437_text.h"

#include <algorithm>
#include <iterator>

#include "cp437/cp437.h"

namespace {

// Decoding and conversion are separate steps: cp437_utf8_next turns bytes into a code point and
// moves the caller's offset, and cp437_append_form turns a code point into output bytes. The
// second tries its sources in a fixed order: odd spaces, zero-width marks, the code page itself,
// the transliteration table and last the Latin Extended-A string. The tables are constants checked
// while compiling, so calls share no changing state.
struct Transliteration {
  char32_t code_point;
  const char* ascii;  // "" drops the character
};

// Characters CP437 lacks that have a fair ASCII stand-in; sorted.
constexpr Transliteration transliterations[] = {
    // Latin-1 signs and letters outside CP437
    {0x00A4, "?"}, {0x00A6, "|"}, {0x00A8, "\""}, {0x00A9, "(c)"},
    {0x00AD, ""},  // soft hyphen
    {0x00AE, "(R)"}, {0x00AF, "-"}, {0x00B3, "3"}, {0x00B4, "'"},
    {0x00B8, ","}, {0x00B9, "1"}, {0x00BE, "3/4"},
    {0x00C0, "A"}, {0x00C1, "A"}, {0x00C2, "A"}, {0x00C3, "A"},
    {0x00C8, "E"}, {0x00CA, "E"}, {0x00CB, "E"}, {0x00CC, "I"},
    {0x00CD, "I"}, {0x00CE, "I"}, {0x00CF, "I"}, {0x00D0, "D"},
    {0x00D2, "O"}, {0x00D3, "O"}, {0x00D4, "O"}, {0x00D5, "O"},
    {0x00D7, "x"}, {0x00D8, "O"}, {0x00D9, "U"}, {0x00DA, "U"},
    {0x00DB, "U"}, {0x00DD, "Y"}, {0x00DE, "Th"}, {0x00E3, "a"},
    {0x00F0, "d"}, {0x00F5, "o"}, {0x00F8, "o"}, {0x00FD, "y"},
    {0x00FE, "th"},
    // Latin Extended-A ligatures (the letters come from latin_extended_a)
    {0x0132, "IJ"}, {0x0133, "ij"}, {0x0152, "OE"}, {0x0153, "oe"},
    // Spacing modifiers
    {0x02BC, "'"}, {0x02C6, "^"}, {0x02DC, "-"},
    // Greek letters with a CP437 look-alike
    {0x0392, "B"}, {0x03B2, "\xE1"}, {0x03BC, "\xE6"},
    // Punctuation
    {0x2010, "-"}, {0x2011, "-"}, {0x2012, "-"}, {0x2013, "-"},
    {0x2014, "-"}, {0x2015, "-"}, {0x2018, "'"}, {0x2019, "'"},
    {0x201A, ","}, {0x201B, "'"}, {0x201C, "\""}, {0x201D, "\""},
    {0x201E, "\""}, {0x201F, "\""}, {0x2020, "+"}, {0x2022, "*"},
    {0x2026, "..."}, {0x2030, "%"}, {0x2032, "'"}, {0x2033, "\""},
    {0x2039, "<"}, {0x203A, ">"}, {0x2044, "/"},
    // Signs
    {0x20AC, "EUR"}, {0x2116, "No."}, {0x2122, "(TM)"}, {0x2190, "<-"},
    {0x2192, "->"}, {0x2212, "-"}, {0x2215, "/"}, {0x2260, "!="},
};

// cp437_append_form finds its row by binary search, which would silently miss a row placed out of
// order; the build stops instead.
static_assert(std::is_sorted(std::begin(transliterations),
                             std::end(transliterations),
                             [](const Transliteration& a,
                                const Transliteration& b) {
                               return a.code_point < b.code_point;
                             }));

// Base letters of U+0100 to U+017F (ligatures are transliterated above).
constexpr std::string_view latin_extended_a =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi"
    "??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";
// The string is indexed by code point minus 0x100, so one character too few or too many would
// shift every letter behind it. U+0141 is offset 65, an "L".
static_assert(latin_extended_a.size() == 0x80);

// The stand-ins are plain text: none holds a character the door acts on (a
// "~" ends an article's part, a backquote starts a colour description) or a
// control character, so no rule applied before or after them is undone.
constexpr bool plain_stand_in(std::string_view text) {
  for (char c : text)
    if (c == '~' || c == '`' || (c >= 0 && c < 0x20) || c == 0x7F) return false;
  return true;
}
constexpr bool plain_stand_ins() {
  for (const Transliteration& t : transliterations)
    if (!plain_stand_in(t.ascii)) return false;
  return plain_stand_in(latin_extended_a);
}
static_assert(plain_stand_ins());

// Besides accents this takes in joiners, direction marks and U+FEFF, so a byte order mark leaves
// nothing in the output.
bool is_zero_width(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) ||  // combining accents
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2064) || c == 0xFEFF ||
         (c >= 0xFE00 && c <= 0xFE0F);  // variation selectors
}

// The range ends at U+200A because U+200B has no width and belongs to is_zero_width. The line and
// paragraph separators become a blank, not a line break.
bool is_space(char32_t c) {
  return c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

void cp437_utf8_encode(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return;
  }
  if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  }
  // The last byte of every longer form is the same, its low six bits. U+2554 gives E2 from the top
  // bits, 95 from the middle six and 94 here.
  out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

bool cp437_utf8_next(std::string_view s, std::size_t* p, char32_t* out) {
  // The offset must be below s.size() on entry, since this byte is read before any length test.
  unsigned char b = static_cast<unsigned char>(s[*p]);
  int length;
  char32_t c, min;
  if (b < 0x80) {
    *out = b;
    ++*p;
    return true;
  } else if (b >= 0xC2 && b <= 0xDF) {
    length = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4, c = b & 0x07, min = 0x10000;
  } else {
    // Lands here for a stray continuation byte, for C0 and C1, which could only begin overlong
    // ASCII, and for F5 and above, which would pass U+10FFFF.
    ++*p;
    return false;
  }
  if (*p + length > s.size()) {
    ++*p;
    return false;
  }
  for (int i = 1; i < length; ++i) {
    unsigned char n = static_cast<unsigned char>(s[*p + i]);
    if ((n & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so a good character right behind a broken one survives: C3
      // 41 fails once and then reads as "A".
      ++*p;
      return false;
    }
    c = (c << 6) | (n & 0x3F);
  }
  // The minimum catches overlong forms the lead byte alone does not show: E0 80 80 decodes to 0,
  // below 0x800.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++*p;
    return false;
  }
  *p += length;
  *out = c;
  return true;
}

std::size_t cp437_utf8_fault(std::string_view text) {
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t at = p;
    char32_t c;
    if (!cp437_utf8_next(text, &p, &c)) return at;
  }
  return std::string_view::npos;
}

bool cp437_append_form(char32_t c, std::string* out) {
  if (c < 0xA0) return false;
  if (is_space(c)) {
    out->push_back(' ');
    return true;
  }
  // True with nothing appended means the mark was handled, so a caller can tell it from a
  // character without any form.
  if (is_zero_width(c)) return true;
  // A result below 0x80 is passed over, as it could be a control byte whose glyph this is: U+2190
  // is the glyph of byte 0x1B, and the table gives "<-" for it.
  if (const int byte = cp437_from_unicode(c); byte >= 0x80) {
    out->push_back(static_cast<char>(byte));
    return true;
  }
  const Transliteration* end = std::end(transliterations);
  const Transliteration* t = std::lower_bound(
      std::begin(transliterations), end, c,
      [](const Transliteration& row, char32_t v) { return row.code_point < v; });
  if (t != end && t->code_point == c) {
    *out += t->ascii;
    return true;
  }
  // Must come after the table search: the ligatures, such as U+0132, have only a "?" in this
  // string.
  if (c >= 0x100 && c < 0x180) {
    out->push_back(latin_extended_a[c - 0x100]);
    return true;
  }
  return false;
}

