// Cutting the instructions text for the formatted writes.
#include "news/instructions.h"

#include <gtest/gtest.h>

#include <string>

TEST(Instructions, PiecesKeepColourDescriptionsWhole) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<size_t> sizes;
    std::string written = {};  // what the pieces hold, when not all of |text|
  };
  std::string desc = "`bright red on blue`";  // 20 bytes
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
    EXPECT_EQ(joined, c.written.empty() ? c.text : c.written) << c.name;
  }
}
