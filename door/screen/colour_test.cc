// Colour descriptions, and door_printf's walk over them as the caller
// receives it in each dialect.
#include "door/screen/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "door/screen/output_test_support.h"

namespace {

using output_test::CallerLine;
using output_test::visible;

TEST(Colour, Descriptions) {
  struct Case {
    const char* text;
    unsigned char attribute;
  };
  const Case cases[] = {
      {"bright red on blue", 0x1C},
      {"white on blue", 0x17},
      {"grey on blue", 0x17},
      {"red green blue", 0x14},  // the last background wins
      {"on blue", 0x01},         // "on" is ignored: blue is the foreground
      {"", 0x07},
      {"Bright RED", 0x0C},
      {"BRIGHT red", 0x0C},
      {"red bright", 0x0C},  // BRIGHT in any position
      {"flashing yellow on brown", 0xE6},
      {"purple on\tblue", 0x01},  // unknown word skipped; tab separates
      {"  cyan   ", 0x03},
      {"redish", 0x07},  // words compare whole
  };
  for (const Case& c : cases) {
    const ColourDescription d = colour_parse(c.text);
    EXPECT_EQ(int(d.attribute), int(c.attribute)) << c.text;
    EXPECT_FALSE(d.closed) << c.text;
  }
  const ColourDescription closed = colour_parse("red`rest");
  EXPECT_TRUE(closed.closed);
  EXPECT_EQ(closed.length, 3u);
}

TEST(Colour, PrintfWalksDescriptionsInEachDialect) {
  const char* text = "`bright red on blue`Q`white on blue`uit";
  struct Case {
    Dialect dialect;
    std::string bytes;
  };
  const Case cases[] = {
      {Dialect::ansi, "\x1b[0;1;31;44mQ\x1b[0;37;44muit"},
      {Dialect::avatar, "\x16\x01\x1cQ\x16\x01\x17uit"},
      {Dialect::ascii, "Quit"},
  };
  for (const Case& c : cases) {
    CallerLine caller(c.dialect);
    REQUIRE_LINE(caller);
    door_printf("%s", text);
    EXPECT_EQ(visible(caller.take()), visible(c.bytes));
    // The local screen shows the letters in the colours (unchanged for a
    // plain-ASCII caller).
    const bool colours = c.dialect != Dialect::ascii;
    EXPECT_EQ(kit.screen.at(1, 1),
              (Cell{'Q', static_cast<unsigned char>(colours ? 0x1C : 0x07)}));
    EXPECT_EQ(kit.screen.at(1, 2),
              (Cell{'u', static_cast<unsigned char>(colours ? 0x17 : 0x07)}));
    // The same colour again sends nothing.
    door_printf("`white on blue`");
    EXPECT_EQ(caller.take(), "");
  }
}

TEST(Colour, PrintfEdgeTexts) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  struct Case {
    const char* text;
    std::string bytes;
  };
  const Case cases[] = {
      {"ab`red", "ab\x1b[0;31;40m"},  // no closing backquote: colour, end
      {"ab`", "ab"},                  // backquote at the very end: stop
      {"``x", "\x1b[0;37;40mx"},      // empty description sets 0x07
      {"%d%%", "%d%%"},               // the text is the argument
      {"`blue``green`z", "\x1b[0;34;40m\x1b[32mz"},
  };
  for (const Case& c : cases) {
    kit.current_attribute = -1;
    door_printf("%s", c.text);
    EXPECT_EQ(visible(caller.take()), visible(c.bytes)) << c.text;
  }
}

TEST(Colour, PrintfCutsTextAt511Characters) {
  CallerLine caller(Dialect::ansi);
  REQUIRE_LINE(caller);
  const std::string long_text(700, 'x');
  door_printf("%s", long_text.c_str());
  EXPECT_EQ(caller.take(), std::string(511, 'x'));
  // A cut inside a description still sets its colour.
  const std::string described = std::string(500, 'y') + "`bright red`Z";
  door_printf("%s", described.c_str());
  EXPECT_EQ(visible(caller.take()),
            visible(std::string(500, 'y') + "\x1b[0;1;31;40m"));
}

}  // namespace
