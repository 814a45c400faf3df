// Colour descriptions: word splitting and the colour-word table.
#include "door/screen/colour.h"

#include <cctype>

const std::array<std::string_view, 12> colour_names = {
    "BLACK",     // 0: colour 0
    "BLUE",      // 1: colour 1
    "GREEN",     // 2: colour 2
    "CYAN",      // 3: colour 3
    "RED",       // 4: colour 4
    "MAGENTA",   // 5: colour 5
    "YELLOW",    // 6: colour 6
    "WHITE",     // 7: colour 7
    "BROWN",     // 8: colour 6
    "GREY",      // 9: colour 7
    "BRIGHT",    // 10: bit 3
    "FLASHING",  // 11: bit 7
};

namespace {

// Colour number of the colour words 0-9.
constexpr std::array<unsigned char, 10> word_colour = {0, 1, 2, 3, 4,
                                                       5, 6, 7, 6, 7};
// Only this many characters of a word take part in the comparison.
constexpr std::size_t word_compare_length = 39;

bool is_word_end(char c) {
  return c == ' ' || c == '\t' || c == colour_delimiter;
}

// Index of |word| in colour_names (case-insensitive), or -1.
int lookup(std::string_view word) {
  if (word.size() > word_compare_length)
    word = word.substr(0, word_compare_length);
  for (std::size_t i = 0; i < colour_names.size(); ++i) {
    const std::string_view name = colour_names[i];
    if (name.size() != word.size()) continue;
    bool same = true;
    for (std::size_t j = 0; j < name.size() && same; ++j) {
      same = std::toupper(static_cast<unsigned char>(word[j])) == name[j];
    }
    if (same) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

ColourDescription colour_parse(std::string_view text) {
  unsigned attribute = 0x07;
  bool seen_colour = false;
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] != colour_delimiter) {
    if (text[pos] == ' ' || text[pos] == '\t') {
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    while (pos < text.size() && !is_word_end(text[pos])) ++pos;
    const int index = lookup(text.substr(start, pos - start));
    if (index < 0) continue;
    if (index < 10) {
      const unsigned colour = word_colour[index];
      if (!seen_colour) {
        attribute = (attribute & 0xF8) | colour;
        seen_colour = true;
      } else {
        attribute = (attribute & 0x8F) | (colour << 4);
      }
    } else if (index == 10) {
      attribute |= 0x08;
    } else {
      attribute |= 0x80;
    }
  }
  return ColourDescription{static_cast<unsigned char>(attribute), pos,
                           pos < text.size()};
}
