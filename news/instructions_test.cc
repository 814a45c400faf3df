// Cutting the instructions text for the formatted writes.
#include "news/instructions.h"

#include <gtest/gtest.h>

#include <string>

// Checks, from tables of cases, the two text steps that come before the instructions are written:
// cutting into pieces and completing line ends. Both work on strings alone, so no window or file
// is needed. Each failure is reported with its case's name.
TEST(Instructions, PiecesKeepColourDescriptionsWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> sizes;
    // Left empty when the pieces joined together must give back the whole text.
    std::string written = {};  // what the pieces hold, when not all of |text|
  };
  std::string desc = "`bright red on blue`";  // 20 bytes
  // A description at bytes 500 to 519 straddles the limit of 511, so the cut moves back to 500 and
  // 20 + 39 = 59 bytes remain. The overlong description takes 522 bytes: the first 511 form a
  // piece, the other 11 are dropped, and "tail" follows as 4.
  const std::vector<Case> cases = {
      {"short text is one piece", std::string(100, 'a'), {100}},
      {"511 bytes is one piece", std::string(511, 'a'), {511}},
      {"559 bytes without descriptions", std::string(559, 'a'), {511, 48}},
      {"description across the cut moves it",
       std::string(500, 'a') + desc + std::string(39, 'b'), {500, 59}},
      {"closed description before the cut stays",
       desc + std::string(539, 'a'), {511, 48}},
      {"unclosed description at the end", std::string(505, 'a') + "`red" +
                                              std::string(50, 'c'),
       {505, 54}},
      {"a stray backquote hides all after it", "ab`" + std::string(556, 'x'),
       {2, 511}, "ab`" + std::string(510, 'x')},
      {"a description longer than a piece is left out after it",
       "`" + std::string(520, 'r') + "`tail", {511, 4},
       "`" + std::string(510, 'r') + "tail"},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> pieces = instructions_pieces(c.text, 511);
    std::vector<size_t> sizes;
    std::string joined;
    for (std::string_view p : pieces) {
      sizes.push_back(p.size());
      joined += p;
    }
    EXPECT_EQ(sizes, c.sizes) << c.name;
    // Sizes alone would not show which bytes were kept, so the joined text is compared too.
    EXPECT_EQ(joined, c.written.empty() ? c.text : c.written) << c.name;
  }
}

TEST(Instructions, LoneLineFeedsGetACarriageReturn) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Only the byte just before an LF counts. In "\n\n" the second LF follows an LF and gets its own
  // CR, while in "\n\r" the CR comes too late and one is still added in front.
  const std::vector<Case> cases = {
      {"CR LF lines stay as they are", "ab\r\ncd\r\n\r\nef", "ab\r\ncd\r\n\r\nef"},
      {"LF lines", "ab\ncd\n\nef\n", "ab\r\ncd\r\n\r\nef\r\n"},
      {"LF as the first byte", "\nab", "\r\nab"},
      {"mixed line ends", "ab\r\ncd\nef\r\n", "ab\r\ncd\r\nef\r\n"},
      {"LF then CR", "ab\n\rcd", "ab\r\n\rcd"},
      {"a lone CR stays lone", "ab\rcd", "ab\rcd"},
      {"no LF inside a colour description", "`bright\nred`ab\ncd",
       "`bright\nred`ab\r\ncd"},
      {"none after a backquote that never closes", "ab\n`red\ncd",
       "ab\r\n`red\ncd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(instructions_line_ends(c.text), c.shown) << c.name;
}
