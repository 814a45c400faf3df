// The console's CP437 glyph table against the test side's own, typed
// separately: a slip in either shows here. Keys typed as Unicode come back.
#include "cp437/cp437.h"

#include <gtest/gtest.h>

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
