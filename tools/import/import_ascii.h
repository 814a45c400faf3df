// ASCII case and blanks as HTML reads them (tag and attribute names,
// charset labels): no locale.
#pragma once

#include <string>
#include <string_view>

inline char import_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool import_same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (import_lower(a[i]) != import_lower(b[i])) return false;
  return true;
}

inline bool import_is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// |s| without the blanks (space, tab, CR, LF) at either end.
inline std::string import_trimmed(std::string_view s) {
  std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return "";
  std::size_t b = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(a, b - a + 1));
}
