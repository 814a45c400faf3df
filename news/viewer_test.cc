// The article text rules: text mode, the "~" body rule and the re-flow.
#include "news/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs file bytes through the same three steps as show_article: text mode, body selection,
// re-flow. So a case must be written as a whole file, with a first part and a "~" before the body,
// or it gives no lines.
std::vector<std::string> lines_of(std::string_view file_bytes) {
  std::string text = viewer_text_mode(file_bytes);
  std::vector<std::string> lines;
  // The body is a view into text, so text has to outlive this call. Each emitted view may point
  // into viewer_wrap's reused line buffer and is valid only during the callback, hence the copy
  // into a string.
  int count = viewer_wrap(viewer_article_body(text), [&](std::string_view l) {
    lines.emplace_back(l);
  });
  // show_article takes the window height and the paging mode from the returned count, so it must
  // match the lines emitted, empty ones included.
  EXPECT_EQ(count, int(lines.size()));
  return lines;
}

// The input is a std::string rather than a C string so that a case can carry a NUL byte inside the
// body.
struct WrapCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;
};

TEST(Viewer, BodyAndReflow) {
  std::string ten = "abcdefghij";
  std::string w35 = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa bbb";  // 35 characters
  // Literals are split after some hex escapes because an escape takes in every hex digit that
  // follows: "\x03" joined to "c" would be one character. The NUL is appended as a char, since a
  // literal converted to a string would end there.
  const std::vector<WrapCase> cases = {
      {"first part skipped, tail ignored",
       "Mon 1 Jan~Hello world~tail",
       {"Hello world"}},
      {"runs of ~ are one separator", "~~Head~~Body~", {"Body"}},
      {"no closing ~", "head~just the body", {"just the body"}},
      {"closes once longer than 35",
       "h~" + ten + " " + ten + " " + ten + " " + ten + " " + ten + "~",
       {ten + " " + ten + " " + ten + " " + ten, ten}},
      {"exactly 35 does not close",
       "h~" + w35 + " next more~",
       {w35 + " next", "more"}},
      {"LF, 0x03 and 0x04 are blanks, CR vanishes",
       std::string("h~a\r\nb\x03"
                   "c\x04"
                   "d~"),
       {"a b c d"}},
      {"runs of blanks and blanks at the ends", "h~   a    b   ~", {"a b"}},
      {"control bytes are blanks (tab, ESC, BEL, DEL, NUL)",
       std::string("h~a\tb c\x1b[2Jd\x07"
                   "e\x7f"
                   "f") +
           '\0' + "g~",
       {"a b c [2Jd e f g"}},
      {"Ctrl-Z ends the text", "h~one\x1Atwo~", {"one"}},
      {"no ~ at all: no body", "just a first part", {}},
      {"nothing after the first part", "head~", {}},
      {"only separators", "~~~", {}},
      {"empty text", "", {}},
      {"body of blanks", "h~   \n  ~", {}},
  };
  for (const WrapCase& c : cases)
    EXPECT_EQ(lines_of(c.file), c.lines) << c.name;
}

// A paragraph break gives its empty line only when something came before it and a word follows.
// With w36 the line has already closed itself (36 > 35), so the count of emitted lines, not a line
// under way, brings out the empty line.
TEST(Viewer, EmptyLinesEndParagraphs) {
  std::string w36(36, 'w');
  const std::vector<WrapCase> cases = {
      {"an empty line ends the line and leaves one blank",
       "h~one two\n\nthree\nfour~",
       {"one two", "", "three four"}},
      {"blanks and carriage returns between the line feeds",
       "h~a \n \r\n\r\n  b~",
       {"a", "", "b"}},
      {"several empty lines leave one", "h~a\n\n\n\nb~", {"a", "", "b"}},
      {"none at the body's ends", "h~\n\na\n\n~", {"a"}},
      {"0x03 between the line feeds is no empty line",
       "h~a\n\x03\nb~",
       {"a b"}},
      {"after a line that closed itself",
       "h~" + w36 + "\n\nb~",
       {w36, "", "b"}},
  };
  for (const WrapCase& c : cases)
    EXPECT_EQ(lines_of(c.file), c.lines) << c.name;
}

// The limit counts the joining blank: 2 + 1 + 77 = 80 stays on one line, 2 + 1 + 78 = 81 does not.
// A word of exactly 80 is not cut, so 160 gives two pieces and no empty remainder.
TEST(Viewer, WordsLongerThanTheLineBuffer) {
  std::string w60(60, 'x'), w75(75, 'y'), w100(100, 'z'), w44(44, 'v');
  const std::vector<WrapCase> cases = {
      // 30 + 1 + 60 would pass 80: the short line closes first.
      {"long word after a short line", "h~" + std::string(30, 'a') + " " + w60 + "~",
       {std::string(30, 'a'), w60}},
      // 35 + 1 + 44 is exactly 80 and still fits.
      {"filling the buffer exactly", "h~" + std::string(35, 'a') + " " + w44 + "~",
       {std::string(35, 'a') + " " + w44}},
      {"77 behind a line of 2 fills 80", "h~ab " + w75 + "yy cd~",
       {"ab " + w75 + "yy", "cd"}},
      {"78 behind a line of 2 would pass 80", "h~ab " + w75 + "yyy cd~",
       {"ab", w75 + "yyy", "cd"}},
      {"a word of 100 is cut at 80", "h~go " + w100 + " on~",
       {"go", std::string(80, 'z'), std::string(20, 'z') + " on"}},
      {"a word of 160 gives two full pieces", "h~" + std::string(160, 'k') + "~",
       {std::string(80, 'k'), std::string(80, 'k')}},
  };
  for (const WrapCase& c : cases) {
    std::vector<std::string> lines = lines_of(c.file);
    EXPECT_EQ(lines, c.lines) << c.name;
    for (const std::string& l : lines)
      EXPECT_LE(l.size(), size_t(viewer_line_room)) << c.name;
  }
}

TEST(Viewer, LongArticleIsReadWhole) {
  // More than 64 KiB of body: every word comes back, none is lost to a
  // 16-bit size.
  std::string body;
  int words = 0;
  while (body.size() < 70000) {
    // Numbering the words makes a lost, repeated or reordered one show up in the comparison.
    body += "word" + std::to_string(words++) + " ";
  }
  std::vector<std::string> lines = lines_of("head~" + body + "~");
  std::string joined;
  // The blank added here stands for the one the re-flow drops at each line break; the last one
  // matches the blank that ends body.
  for (const std::string& l : lines) joined += l + " ";
  EXPECT_EQ(joined, body);
}

TEST(Viewer, PlainLinesFillSeventyNineColumns) {
  const std::string nine(9, 'n');
  const std::string eight_words = nine + " " + nine + " " + nine + " " + nine +
                                  " " + nine + " " + nine + " " + nine + " " +
                                  nine;  // 79 characters
  // Holds a bare body without "head~", because viewer_wrap_columns is called directly, with
  // neither text mode nor body selection before it.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> lines;
  };
  // Lines here fill up to the limit instead of closing after 35: eight words of 9 and seven blanks
  // make 79, and " x" would make 81. The 21 left from the word of 100 stay open and take " on".
  const Case cases[] = {
      {"the viewer's blanks",
       "a\nb\x03"
       "c\x04"
       "d  e a\tb",
       {"a b c d e a b"}},
      {"an empty line leaves one blank line",
       "a b\n \nc\nd",
       {"a b", "", "c d"}},
      {"79 characters fit", eight_words, {eight_words}},
      {"one more word opens a line", eight_words + " x", {eight_words, "x"}},
      {"a word of 100 is cut at 79",
       "go " + std::string(100, 'z') + " on",
       {"go", std::string(79, 'z'), std::string(21, 'z') + " on"}},
      {"a word of 158 gives two full pieces",
       std::string(158, 'k'),
       {std::string(79, 'k'), std::string(79, 'k')}},
      {"no words", "  \n ", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    const int count = viewer_wrap_columns(
        c.body, 79, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(count, int(lines.size())) << c.name;
  }
}

}  // namespace
