// Feed text made fit for the door's callers: HTML reduced to plain text,
// UTF-8 turned into code page 437 (with transliteration for what CP437
// lacks, other scripts included; pack converts its text files with it too),
// headlines and bodies cut to what the door shows well. [import_text.cc]
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// Longest word of an article body: longer words are split, so that no line
// of the door's viewer (35 characters and one more word) outgrows its window.
constexpr std::size_t import_longest_word = 35;
// Longest article text: its .Z stream then fits the 16-bit length the door
// can fetch (LZW never makes more than two bytes of one) and the viewer's
// 16-bit text block.
constexpr std::size_t import_longest_text = 30000;

// Plain UTF-8 text of an HTML fragment: tags dropped, scripts and styles
// with their content dropped, entities decoded, white space folded, <br> and
// the ends of blocks (<p>, <div>, <li>, headings, ...) as line breaks.
std::string import_html_to_text(std::string_view html);

// |utf8| in code page 437. Letters CP437 has keep their byte; curly quotes,
// dashes, ellipses, accented letters CP437 lacks and the like become their
// nearest ASCII; zero-width and combining marks vanish; words in other
// scripts are transliterated (import_transliterate: "Москва" as "Moskva",
// a Greek word whole, though CP437 has some of its letters as signs);
// what no transform knows, and bytes that are not UTF-8, become "?". Control
// characters and odd spaces become blanks, line feeds stay when
// |keep_line_feeds|. A backquote (which would start a colour description in the
// door) becomes an apostrophe and
// "~" (which separates the parts of an article) becomes "-".
std::string import_to_cp437(std::string_view utf8, bool keep_line_feeds);

// The encodings of the text files pack reads.
enum class TextEncoding {
  cp437,   // the door's own bytes, taken as they are
  utf8,    // as Linux writes text
  latin1,  // ISO-8859-1
};

// What import_text_to_cp437 could not convert; each became "?".
struct Cp437Misses {
  std::map<char32_t, std::size_t> characters;  // code point, times found
  std::size_t bad_bytes = 0;  // bytes of UTF-8 text that are not UTF-8
  std::size_t first_bad = 0;  // the offset of the first of them
};

// Offset of the first byte of |text| that is not part of a well-formed,
// shortest UTF-8 character (no surrogates, nothing past U+10FFFF); npos when
// all of it is UTF-8.
std::size_t import_utf8_fault(std::string_view text);

// |text| in |encoding| as code page 437, each character beyond ASCII
// transliterated as import_to_cp437 does it (the same byte, stand-in or
// Latin letters).
// ASCII stays as it is, control characters, "~" and backquotes included:
// the caller applies its own rules to those, and no stand-in holds one of
// them. A character without a byte or stand-in (C1 controls among them) and
// a byte of UTF-8 text that is not UTF-8 become "?" and are counted in
// |misses|. Code page 437 text comes back unchanged.
std::string import_text_to_cp437(std::string_view text, TextEncoding encoding,
                                 Cp437Misses* misses);

// |text| with runs of blanks folded into one, blanks at the ends of lines
// dropped, at most one empty line in a row, none at either end.
std::string import_fold_blanks(std::string_view text);

// A headline from a UTF-8 title: plain CP437, one line, at most |longest|
// characters (20 to 80), cut at a word boundary with "..." when it was
// longer.
std::string import_headline(std::string_view title_utf8,
                            std::size_t longest = 80);

// An article body from plain UTF-8 text: CP437, words longer than
// import_longest_word split, the whole cut at a word boundary so the
// article text stays within import_longest_text (|link| named at the cut).
std::string import_body(std::string_view text_utf8, std::string_view link);

// The line that opens an imported article's body, naming where and when
// the story is from: "Harbour Times, 3 Jan 2027 10:00" (|source| as it is,
// the date in UTC), or |source| alone when the item has no date.
std::string import_from_line(std::string_view source, bool dated,
                             int64_t seconds);
