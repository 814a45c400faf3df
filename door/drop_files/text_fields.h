// Text helpers shared by the command line and the drop-file readers: numbers
// the way BBS hosts write them, names in either case, fields cut to their
// arrays. All of it is plain ASCII work: bytes above 127 pass unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks (space, tab and the other C white space), an optional sign,
// then decimal digits; no digits read as 0. Far too many digits stop growing
// the value instead of overflowing, so the result is always defined.
int64_t parse_decimal(std::string_view text);

// True when |text| has a digit where parse_decimal looks for the first one
// (after the blanks and the sign): "x1", "" and "-" do not read as numbers.
bool reads_as_number(std::string_view text);

// Hexadecimal digits after optional leading blanks and an optional "0x";
// anything that is not hexadecimal reads as 0. Saturates like parse_decimal.
uint64_t parse_hex(std::string_view text);

// Clamps |value| into [|low|, |high|].
constexpr int64_t clamp_number(int64_t value, int64_t low, int64_t high) {
  return value < low ? low : value > high ? high : value;
}

char ascii_upper(char c);
char ascii_lower(char c);
bool equal_ignore_case(std::string_view a, std::string_view b);
bool starts_with_ignore_case(std::string_view text, std::string_view prefix);
bool ends_with_ignore_case(std::string_view text, std::string_view suffix);
std::string upper_cased(std::string_view text);

// Copies at most |max_chars| characters of |text| (and never more than the
// array holds) into |field| of |size| bytes, NUL-terminated. The copy stops
// at a NUL byte in |text|.
void copy_field(char* field, std::size_t size, std::string_view text,
                std::size_t max_chars = SIZE_MAX);
template <std::size_t N>
void copy_field(char (&field)[N], std::string_view text,
                std::size_t max_chars = SIZE_MAX) {
  copy_field(field, N, text, max_chars);
}

// Names as BBS hosts write them in capitals or in any case: everything lower
// case, a trailing line end removed, then the first character and every
// character after a blank, tab, comma, hyphen or period upper case.
// "JOHN O'BRIEN-SMITH" becomes "John O'brien-Smith".
void proper_case(char* text);
std::string proper_cased(std::string_view text);

// Decimal numbers clamped into a field's range (drop files: a BBS writing
// 99999 minutes for "unlimited" gets the most the field holds, not a
// wrapped-round negative).
uint16_t decimal_u16(std::string_view text);
int16_t decimal_i16(std::string_view text);
uint32_t decimal_u32(std::string_view text);
