// The dry run of -CHECK, the door's half: the news (every article decoded),
// the display files each terminal type gets, and instruct.txt; after the
// kit's half (drop file, line, the directory). Reads files only; sends
// nothing to any line.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// Runs the whole report on standard output and ends the program: exit code 0
// when a caller could be served, 10 when not.
[[noreturn]] void check_door();

// What decoding one article's stream found. [for tests]
struct CheckedArticle {
  std::string text;     // what decoded
  std::string problem;  // "" when the door shows the article as it should
};

// Decodes |stream| through the door's decoder as an article opening does and
// says what a caller would meet: not a .Z stream, an invalid code, a text
// longer than the door reads, a text without a body.
CheckedArticle check_article_stream(std::span<const unsigned char> stream);
