// Counting the cells a door_printf text takes.
#include "news/shown_text.h"

namespace {

// Walks |text| as door_printf does; stops after |columns| shown characters.
// Returns the length of the beginning taken and sets |*shown|.
std::size_t walk(std::string_view text, int columns, int* shown) {
  *shown = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '`') {
      std::size_t close = text.find('`', i + 1);
      if (close == std::string_view::npos) return text.size();  // rest hidden
      i = close + 1;
      continue;
    }
    if (*shown == columns) break;
    ++*shown;
    ++i;
  }
  return i;
}

}  // namespace

int shown_width(std::string_view text) {
  int shown;
  walk(text, int(text.size()), &shown);
  return shown;
}

std::string fit_columns(std::string_view text, int columns) {
  int shown;
  return std::string(text.substr(0, walk(text, columns, &shown)));
}
