// UTF-8 text on its way to code page 437: the decoder of one character and
// the form each character takes, its byte or a plain ASCII stand-in. Shared
// by the sysop's importer and packer and by the door's display files, so a
// character looks the same wherever it comes from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Decodes the UTF-8 character at |*at| of |text| into |*code_point| and moves
// |*at| past it. False, with one byte consumed, for a byte that does not
// begin a well-formed, shortest character (no surrogates, nothing past
// U+10FFFF).
bool cp437_utf8_next(std::string_view text, std::size_t* at,
                     char32_t* code_point);

// Appends the UTF-8 of |code_point| (1 to 4 bytes) to |*out|: the way back
// of cp437_utf8_next for every code point up to U+10FFFF.
void cp437_utf8_encode(char32_t code_point, std::string* out);

// Offset of the first byte of |text| that cp437_utf8_next refuses; npos when
// all of |text| is UTF-8.
std::size_t cp437_utf8_fault(std::string_view text);

// Appends the code page 437 form of |code_point| (U+00A0 and above): its byte
// (0x80 and above), else its stand-in (curly quotes, dashes, ellipses,
// accented letters code page 437 lacks become their nearest ASCII), a blank
// for an odd space, nothing for a zero-width or combining mark. False, with
// nothing appended, when there is none (and for C1 controls and anything
// below U+00A0). A stand-in is plain printable ASCII: never a control byte,
// a "~" or a backquote.
bool cp437_append_form(char32_t code_point, std::string* out);
