// Text in scripts code page 437 lacks (Cyrillic, Greek, Hebrew, Arabic,
// Chinese, Japanese, ...) in Latin letters, with ICU's transforms, so that
// a board's callers read a romanisation instead of question marks.
// [import_translit.cc]
#pragma once

#include <string>
#include <string_view>

// Starts setting up the transforms on another thread when |utf8| holds a
// letter of a script they serve, so that they are ready when the text is
// converted; once, and nothing for text in Latin script. Failing to start
// the thread only leaves the work to import_transliterate.
void import_transliteration_ahead(std::string_view utf8);

// Whether |code_point| is a letter of the Greek script. Code page 437 has a
// few Greek letters as mathematical signs (alpha, pi, sigma, ...): a lone
// one keeps its byte, but one in a Greek word is transliterated with the
// rest of the word.
bool import_is_greek(char32_t code_point);

// Appends the Latin form of |run| (characters without a form in code page
// 437) to |latin|: ICU's Any-Latin transform, then Latin-ASCII on what it
// gives ("Москва" as "Moskva", "Ελλάδα" as "Ellada", "北京" as "bei jing").
// |before| is the character the text has before |run| (0 for none): a
// Chinese syllable after a letter is set off by a blank. What no transform
// knows comes back as it was. Control characters, "~" and backquotes in
// what the transforms give become a blank, "-" and an apostrophe, so that
// the result holds nothing the door acts on. When ICU cannot be set up (its
// data missing) |run| is appended unchanged.
void import_transliterate(std::u32string_view run, char32_t before,
                          std::u32string* latin);
