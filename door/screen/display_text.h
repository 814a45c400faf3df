// What a display file holds for the caller: the text before its Ctrl-Z (a
// SAUCE record and its comments follow that), its encoding (code page 437,
// or UTF-8 as today's editors save it) and its line ends made whole for
// files saved with LF alone. Pure: bytes in, bytes out.
#pragma once

#include <string>
#include <string_view>

enum class DisplayEncoding { cp437, utf8 };

// The part of |file| that is shown: its bytes up to the first Ctrl-Z (0x1A).
std::string_view display_text_shown(std::string_view file);

// UTF-8 when |shown| is well-formed UTF-8 throughout and holds at least one
// character beyond ASCII; code page 437 otherwise (its box characters are
// lone high bytes, which UTF-8 never has).
DisplayEncoding display_text_encoding(std::string_view shown);

// "code page 437" or "UTF-8".
const char* display_encoding_name(DisplayEncoding encoding);

// Reads the display file at |path| and finds the encoding of its shown part
// (for reports on a door directory). False with |*err| saying why when the
// file cannot be read.
bool display_file_encoding(const std::string& path, DisplayEncoding* encoding,
                           std::string* err);

// |text| with a CR put before every LF that does not follow one; |*after_cr|
// carries whether the text before |text| ended in a CR (and is updated), so
// a file can be completed piece by piece.
std::string display_text_line_ends(std::string_view text, bool* after_cr);

// UTF-8 |text| as code page 437: ASCII as it is (escape sequences and control
// bytes included), every other character as its byte or the importer's
// stand-in, "?" when it has neither (and for a byte that is not UTF-8).
std::string display_text_to_cp437(std::string_view text);

// The length of the longest beginning of UTF-8 |text| of at most |limit|
// bytes that does not end inside a character (|limit| itself when |text| is
// no longer, and at least one character).
std::size_t display_text_cut(std::string_view text, std::size_t limit);
