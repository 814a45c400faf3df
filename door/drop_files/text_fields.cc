// Numbers, case and field copies for the command line and the drop files.
#include "door/drop_files/text_fields.h"

#include <cstring>

namespace {

// Turns loose text into numbers, cased names and NUL-terminated fields, independent of the locale.
// The numeric readers never report failure: the decimal_ functions take what parse_decimal returns
// and clamp it to their type, so a caller that must tell "0" from no number asks reads_as_number.
// Case-blind comparison folds both sides through ascii_upper, and prefix and suffix tests check
// the length before they cut.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// Past this a value stops growing: big enough for every field, small enough
// that one more digit cannot overflow.
constexpr uint64_t number_ceiling = uint64_t(1) << 60;

// The -1 for any other character is what ends the digit loop in parse_hex.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int64_t parse_decimal(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Tested before the multiplication: a value below 2^60 grows to at most about 1.15e19, which
    // still fits 64 unsigned bits. Later digits are passed over.
    if (value < number_ceiling) value = value * 10 + uint64_t(text[i] - '0');
  }
  // The last digit accepted may have carried the value beyond INT64_MAX; cutting it to 2^60 keeps
  // the cast and the negation in range.
  if (value > number_ceiling) value = number_ceiling;
  return negative ? -int64_t(value) : int64_t(value);
}

bool reads_as_number(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  return i < text.size() && text[i] >= '0' && text[i] <= '9';
}

uint64_t parse_hex(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  if (i + 1 < text.size() && text[i] == '0' &&
      (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    i += 2;
  }
  uint64_t value = 0;
  for (; i < text.size() && hex_digit(text[i]) >= 0; ++i) {
    // Sixteen F digits give 2^64 - 1 and a seventeenth is ignored. No cut to the ceiling follows
    // here, so results above 2^60 are possible.
    if (value < number_ceiling)
      value = value * 16 + uint64_t(hex_digit(text[i]));
  }
  return value;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
  }
  return true;
}

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equal_ignore_case(text.substr(0, prefix.size()), prefix);
}

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         equal_ignore_case(text.substr(text.size() - suffix.size()), suffix);
}

std::string upper_cased(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_upper(c);
  return out;
}

void copy_field(char* field, std::size_t size, std::string_view text,
                std::size_t max_chars) {
  // Without room for the NUL nothing is written; size - 1 below would also wrap round to a huge
  // limit.
  if (size == 0) return;
  std::size_t n = text.size();
  if (const void* nul = std::memchr(text.data(), '\0', n)) {
    n = std::size_t(static_cast<const char*>(nul) - text.data());
  }
  if (n > max_chars) n = max_chars;
  // One byte is kept for the NUL: "ABCDEF" into an array of 4 leaves "ABC".
  if (n > size - 1) n = size - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

void proper_case(char* text) {
  std::size_t n = std::strlen(text);
  // LF goes before CR, so that a CR LF pair is removed whole.
  if (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  if (n > 0 && text[n - 1] == '\r') text[--n] = '\0';
  bool word_start = true;
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[i];
    text[i] = word_start ? ascii_upper(c) : ascii_lower(c);
    word_start = c == ' ' || c == '\t' || c == ',' || c == '-' || c == '.';
  }
}

std::string proper_cased(std::string_view text) {
  std::string out(text.substr(0, text.find('\0')));
  proper_case(out.data());
  // proper_case shortens the text by writing NULs, which the string's own size does not notice:
  // "ANN\r\n" still counts 5 until this makes it 3.
  out.resize(std::strlen(out.c_str()));
  return out;
}

uint16_t decimal_u16(std::string_view text) {
  // Clamping comes before narrowing: 70000 gives 65535, not 4464, and -5 gives 0.
  return uint16_t(clamp_number(parse_decimal(text), 0, UINT16_MAX));
}

int16_t decimal_i16(std::string_view text) {
  return int16_t(clamp_number(parse_decimal(text), INT16_MIN, INT16_MAX));
}

uint32_t decimal_u32(std::string_view text) {
  return uint32_t(clamp_number(parse_decimal(text), 0, UINT32_MAX));
}
