// The text rules under every drop file: numbers, names, line splitting.
#include <cstring>
#include <string>
#include <vector>

#include "door/drop_files/drop_layout.h"
#include "door/drop_files/text_fields.h"
#include "gtest/gtest.h"

namespace {

// Text after the number is ignored and text without a number gives 0. In "- 5" the blank after the
// sign ends the number before its first digit.
TEST(DropText, Decimal) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"2400", 2400},
      {"  38400 BAUD,N,8,1", 38400},
      {"\t-5", -5},
      {"+7", 7},
      {"KB", 0},
      {"", 0},
      {"- 5", 0},
      {"    2700.00", 2700},
      {"99999999999999999999999999", int64_t(1) << 60},  // saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
  }
  // The narrowing forms clamp to the range of their type instead of wrapping.
  EXPECT_EQ(decimal_i16("99999"), INT16_MAX);
  EXPECT_EQ(decimal_u16("-3"), 0);
  EXPECT_EQ(decimal_u32("115200"), 115200u);
}

TEST(DropText, ProperCase) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"JOHN O'BRIEN-SMITH", "John O'brien-Smith"},
      {"john smith\n", "John Smith"},
      {"ST.LOUIS,MO", "St.Louis,Mo"},
      {"a\tb", "A\tB"},
      {"", ""},
      {"\x8e\x99RN", "\x8e\x99rn"},  // CP437 letters pass unchanged
  };
  for (const Case& c : cases) {
    char buffer[64];
    // Each input must stay under 64 characters, as strcpy does not check the buffer.
    std::strcpy(buffer, c.in);
    proper_case(buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
    // Both forms must agree, the one that works in place and the one that returns a string.
    EXPECT_EQ(proper_cased(c.in), c.out) << c.in;
  }
}

TEST(DropText, CopyFieldAlwaysTerminates) {
  char field[6];
  // Filled with non-zero bytes, so that a missing terminator would show up in the comparison.
  std::memset(field, 'x', sizeof field);
  copy_field(field, "abcdefghij");
  EXPECT_STREQ(field, "abcde");
  copy_field(field, "abcdef", 2);
  EXPECT_STREQ(field, "ab");
  // The length is given because a view made from the bare literal would already end at the NUL.
  copy_field(field, std::string_view("ab\0cd", 5));
  EXPECT_STREQ(field, "ab");
}

TEST(DropText, SplitLines) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    // A std::string rather than a C string, so that a case can hold a NUL among its bytes.
    std::string bytes;
    Lines lines;
    const char* line_end;
  } cases[] = {
      {"a\nb\n", {"a", "b"}, "\n"},
      {"a\r\nb\r\n", {"a", "b"}, "\r\n"},
      {"a\rb\r", {"a", "b"}, "\r"},            // CR-only line ends
      {"a\r\n\r\nb", {"a", "", "b"}, "\r\n"},  // no line end at the end
      {"a\nb\x1a\nc\n", {"a", "b"}, "\n"},     // Ctrl-Z ends the file
      {std::string("ab\0cd\nef", 8), {"ab", "ef"}, "\n"},  // NUL ends the text
      {"", {}, "\n"},
      {"one", {"one"}, "\n"},
  };
  for (const Case& c : cases) {
    std::string line_end;
    // The lines returned are views into c.bytes, which lives through the comparison.
    EXPECT_EQ(drop_split_lines(c.bytes, &line_end), c.lines) << c.bytes;
    EXPECT_EQ(line_end, c.line_end) << c.bytes;
  }
  // Room 4 leaves three characters, one being counted for the line end.
  EXPECT_EQ(drop_line_cut("abcdef", 4), "abc");
  EXPECT_EQ(drop_line_cut("ab", 4), "ab");
}

}  // namespace
