// HTML's named references looked up as feeds use them: both ends of the
// sorted table, a reference of two code points, and names that only look
// like one.
#include "tools/import/import_entities.h"

#include <gtest/gtest.h>

TEST(ImportEntities, LookUp) {
  struct Case {
    const char* name;
    char32_t first, second;  // 0, 0: no such reference
  } cases[] = {
      {"AElig", 0xC6, 0},   // the first
      {"zwnj", 0x200C, 0},  // the last
      {"nbsp", 0xA0, 0},
      {"hellip", 0x2026, 0},
      {"NotEqualTilde", 0x2242, 0x338},
      {"AMP", 0x26, 0},
      {"Nbsp", 0, 0},  // case counts
      {"nbsp;", 0, 0},
      {"", 0, 0},
      {"zzzz", 0, 0},
  };
  for (const Case& c : cases) {
    char32_t first = 0, second = 0;
    EXPECT_EQ(import_html_entity(c.name, &first, &second), c.first != 0)
        << c.name;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(second, c.second) << c.name;
  }
}
