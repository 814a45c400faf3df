// Text made fit for a plain terminal: no control bytes, no colour
// descriptions.
#include "news/plain_reader.h"

#include <gtest/gtest.h>

TEST(PlainReader, TextForAPlainTerminal) {
  EXPECT_EQ(plain_text("\x1b[1mBold\x16\x01\x1e\tend\x7f"), " [1mBold    end ");
  EXPECT_EQ(plain_text("Caf\x82 \xDA\xC4"), "Caf\x82 \xDA\xC4");  // code page 437 stays
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"`bright yellow on blue`GAZETTE`grey on blue`: how", "GAZETTE: how"},
      {"two``quotes", "twoquotes"},
      {"open `never closed\r\nhides the rest", "open "},
      {"no description\r\n", "no description\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plain_without_descriptions(c.text), c.shown) << c.text;
}
