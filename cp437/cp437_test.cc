// The console's CP437 glyph table against the test side's own, typed
// separately: a slip in either shows here. Keys typed as Unicode come back.
#include "cp437/cp437.h"

#include <gtest/gtest.h>

#include "cp437/cp437_ascii.h"
#include "tests/testlib/testlib.h"

TEST(Cp437, GlyphsAgreeWithTheTestTable) {
  for (int byte = 0; byte < 256; ++byte)
    EXPECT_EQ(cp437_glyphs[byte], cp437_to_unicode(uint8_t(byte)))
        << "byte 0x" << std::hex << byte;
}

TEST(Cp437, TypedCharactersComeBack) {
  for (int byte = 0x20; byte < 0x7F; ++byte)
    EXPECT_EQ(cp437_from_unicode(char32_t(byte)), byte);
  for (int byte = 0x80; byte < 256; ++byte)
    EXPECT_EQ(cp437_from_unicode(cp437_glyphs[byte]), byte) << byte;
  EXPECT_EQ(cp437_from_unicode(0x20AC), -1);  // the euro sign has no byte
}

// What a 7-bit caller's terminal gets for code page 437: ASCII as it is, the
// rest one printable character each.
TEST(Cp437Ascii, StandInsOfTheUpperHalf) {
  struct Case {
    unsigned char byte;
    char ascii;
  };
  const Case cases[] = {
      {'A', 'A'},  {0x1b, 0x1b}, {0x7f, 0x7f},  // below 128: itself
      {0x82, 'e'}, {0x80, 'C'},  {0x9a, 'U'},  {0xa4, 'n'},  // letters
      {0xc4, '-'}, {0xcd, '-'},  {0xb3, '|'},  {0xba, '|'},  // lines
      {0xda, '+'}, {0xbc, '+'},  {0xc5, '+'},  {0xce, '+'},  // corners
      {0xb1, '#'}, {0xdb, '#'},  {0xdf, '#'},                // shades, blocks
      {0xe1, 's'}, {0xf8, 'o'},  {0xff, ' '},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437_ascii(c.byte), c.ascii) << int(c.byte);
  for (int byte = 0x80; byte <= 0xff; ++byte) {
    const char c = cp437_ascii(static_cast<unsigned char>(byte));
    EXPECT_TRUE(c >= 0x20 && c < 0x7f && c != '~' && c != '`') << byte;
  }
}
