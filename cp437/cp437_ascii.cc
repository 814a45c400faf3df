// The table behind cp437_ascii: the upper half of code page 437, sixteen
// bytes a row, in the order of the code page.
#include "cp437/cp437_ascii.h"

#include <string_view>

namespace {

// clang-format off
constexpr std::string_view upper_half =
    "CueaaaaceeeiiiAA"   // 0x80 accented letters
    "EaAooouuyOUcLYPf"   // 0x90 accented letters, ae, cent, pound, yen
    "aiounNao?--//!<>"   // 0xA0 letters, signs, halves, guillemets
    "###|++++++|+++++"   // 0xB0 shades, box lines and corners
    "++++-++++++++-++"   // 0xC0 box corners and lines
    "+++++++++++#####"   // 0xD0 box corners, blocks and half blocks
    "asGpSsutFOOd8oen"   // 0xE0 Greek letters, infinity, intersection
    "=+><()/=o..vn2# ";  // 0xF0 signs, degree, root, squared, square
// clang-format on
static_assert(upper_half.size() == 128);

constexpr bool plain_table() {
  for (char c : upper_half)
    if (c < 0x20 || c > 0x7e || c == '~' || c == '`') return false;
  return true;
}
static_assert(plain_table());

}  // namespace

char cp437_ascii(unsigned char byte) {
  return byte < 0x80 ? char(byte) : upper_half[byte - 0x80];
}
