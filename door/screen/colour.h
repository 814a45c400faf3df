// Colour descriptions: the words between two backquotes in a door_printf text
// ("`bright red on blue`") turned into a PC attribute byte. Pure; no I/O.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The colour delimiter inside door_printf texts.
constexpr char colour_delimiter = '`';

// The twelve colour words, compared in upper case, in lookup order.
extern const std::array<std::string_view, 12> colour_names;

struct ColourDescription {
  unsigned char attribute;  // the colour the description names
  std::size_t length;       // bytes of |text| read, up to (not including)
                            // the closing backquote or the end of the text
  bool closed;              // a closing backquote ends the description
};

// Reads the description that starts at |text| (just after the opening
// backquote). Starts from grey on black; the first colour word sets the
// foreground, later ones the background; BRIGHT and FLASHING set bits 3 and
// 7; unknown words are skipped, so a description always yields an attribute.
ColourDescription colour_parse(std::string_view text);
