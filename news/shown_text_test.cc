/*
 * Runs one table of texts through both shown_width and fit_columns, with limits below, at and
 * above the shown width.
 */
#include "news/shown_text.h"

#include <gtest/gtest.h>

TEST(ShownText, ColourDescriptionsTakeNoCells) {
  // With "ab`unclosed", limit 1 stops before the backquote; limit 2 reaches it and takes the
  // hidden rest.
  struct Case {
    const char* text;
    int columns;
    int width;
    const char* fitted;
  } cases[] = {
      {"Headline", 4, 8, "Head"},
      {"Headline", 20, 8, "Headline"},
      {"`bright red`Red`grey` news", 5, 8, "`bright red`Red`grey` n"},
      {"ab`unclosed description", 1, 2, "a"},
      {"ab`unclosed description", 2, 2, "ab`unclosed description"},
      {"``", 0, 0, "``"},
      {"", 3, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_width(c.text), c.width) << c.text;
    EXPECT_EQ(fit_columns(c.text, c.columns), c.fitted) << c.text;
  }
}
