// The console's CP437 glyph table against the test side's own, typed
// separately: a slip in either shows here. Keys typed as Unicode come back.
#include "cp437/cp437.h"

#include <gtest/gtest.h>

#include "cp437/cp437_ascii.h"
#include "cp437/cp437_text.h"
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

// The encoder writes what any UTF-8 reader takes, at each length's edges,
// and the decoder reads each back whole.
TEST(Cp437Utf8, CodePointsEncodeAndDecode) {
  struct Case {
    char32_t code_point;
    const char* utf8;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x2554, "\xE2\x95\x94"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    cp437_utf8_encode(c.code_point, &out);
    EXPECT_EQ(out, std::string("x") + c.utf8)
        << std::hex << unsigned(c.code_point);
    std::size_t at = 1;
    char32_t back = 0;
    EXPECT_TRUE(cp437_utf8_next(out, &at, &back));
    EXPECT_EQ(unsigned(back), unsigned(c.code_point));
    EXPECT_EQ(at, out.size());
  }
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
