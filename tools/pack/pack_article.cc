// One text file made an article for pack: encodings, the conversion to code
// page 437 and its notes, the door's limits on a headline and a body.
#include "tools/pack/pack_article.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cp437/cp437_text.h"
#include "tools/import/import_text.h"
#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// "U+4E2D \"中\"": a character as the sysop's notes show it (the character
// itself in UTF-8 unless it is a control character).
std::string shown_character(char32_t c) {
  std::string shown = tool_format("U+%04X", unsigned(c));
  if (c < 0xA0) return shown;
  std::string utf8;
  cp437_utf8_encode(c, &utf8);
  return shown + " \"" + utf8 + "\"";
}

// Turns a file's |bytes| into code page 437: in |encoding|, or guessed
// (UTF-8 when they are UTF-8, else code page 437). |offset| is where
// |bytes| begin in the file. |notes| gets the guess when it was code page
// 437 for bytes beyond ASCII, and what could not be converted.
void convert_to_cp437(std::string* bytes, std::optional<TextEncoding> encoding,
                      std::size_t offset, std::vector<std::string>* notes) {
  if (!encoding) {
    const std::size_t fault = import_utf8_fault(*bytes);
    if (fault == std::string::npos) {
      encoding = TextEncoding::utf8;
    } else {
      encoding = TextEncoding::cp437;
      notes->push_back(tool_format(
          "not UTF-8 (byte %zu is 0x%02X), so taken as code page 437 as it "
          "is (--encoding says otherwise)",
          fault + offset, unsigned((unsigned char)(*bytes)[fault])));
    }
  }
  Cp437Misses misses;
  *bytes = import_text_to_cp437(*bytes, *encoding, &misses);
  if (misses.bad_bytes > 0)
    notes->push_back(tool_format(
        "%zu byte%s that %s not UTF-8 became \"?\" (the first is byte %zu)",
        misses.bad_bytes, misses.bad_bytes == 1 ? "" : "s",
        misses.bad_bytes == 1 ? "is" : "are", misses.first_bad + offset));
  if (misses.characters.empty()) return;
  std::size_t count = 0;
  std::string which;
  std::size_t listed = 0;
  for (const auto& [c, times] : misses.characters) {
    count += times;
    if (++listed > 10) continue;
    if (!which.empty()) which += ", ";
    which += shown_character(c) + tool_format(" (%zu)", times);
  }
  if (listed > 10) which += tool_format(", and %zu others", listed - 10);
  notes->push_back(
      tool_format(
          "%zu character%s without a form in code page 437 became \"?\": ",
          count, count == 1 ? "" : "s") +
      which);
}

// The door frames an article only when its longest line, as the viewer
// wraps the body (a line ends once it passes 35 characters), has at most 73.
constexpr std::size_t longest_framed_line = 73;

std::size_t longest_wrapped_line(const std::string& body) {
  std::size_t longest = 0;
  std::size_t line = 0;
  std::size_t i = 0;
  while (i < body.size()) {
    while (i < body.size() && (body[i] == ' ' || body[i] == '\n')) ++i;
    std::size_t start = i;
    while (i < body.size() && body[i] != ' ' && body[i] != '\n') ++i;
    std::size_t word = i - start;
    if (word == 0) break;
    line = line == 0 ? word : line + 1 + word;
    if (line > 35) {
      longest = std::max(longest, line);
      line = 0;
    }
  }
  return std::max(longest, line);
}

}  // namespace

// The encoding an --encoding value names; false for none of them.
bool parse_encoding(std::string_view name, TextEncoding* encoding) {
  struct Name {
    const char* name;
    TextEncoding encoding;
  };
  static constexpr Name names[] = {
      {"cp437", TextEncoding::cp437},       {"ibm437", TextEncoding::cp437},
      {"utf-8", TextEncoding::utf8},        {"utf8", TextEncoding::utf8},
      {"latin1", TextEncoding::latin1},     {"latin-1", TextEncoding::latin1},
      {"iso-8859-1", TextEncoding::latin1},
  };
  for (const Name& n : names) {
    if (name.size() == std::strlen(n.name) &&
        strncasecmp(name.data(), n.name, name.size()) == 0) {
      *encoding = n.encoding;
      return true;
    }
  }
  return false;
}

std::string file_date(const struct stat& st) {
  struct tm local;
  time_t when = st.st_mtime;
  char text[64] = "";
  if (localtime_r(&when, &local))
    std::strftime(text, sizeof text, "%a %d %b %Y", &local);
  return text;
}

// Turns one file's bytes into an article under the date and source line
// |first_part|. False with |err| when the door could not show it; |notes|
// gets what was changed on the way.
bool parse_article(std::string bytes, std::optional<TextEncoding> encoding,
                   const std::string& first_part, Article* article,
                   std::vector<std::string>* notes, std::string* err) {
  std::size_t offset = 0;                   // of |bytes| in the file
  if (bytes.starts_with("\xEF\xBB\xBF")) {  // UTF-8 mark
    bytes.erase(0, 3);
    offset = 3;
  }
  // Text from DOS editors ends at Ctrl-Z.
  if (std::size_t eof = bytes.find('\x1A'); eof != std::string::npos)
    bytes.erase(eof);
  if (std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "byte %zu is a NUL (this does not look like a text file)",
                  nul + offset);
    *err = text;
    return false;
  }
  convert_to_cp437(&bytes, encoding, offset, notes);
  std::size_t line_end = bytes.find_first_of("\r\n");
  article->headline = bytes.substr(0, line_end);
  std::size_t body_start = std::string::npos;
  if (line_end != std::string::npos) {
    body_start = line_end + 1;
    if (bytes[line_end] == '\r' && body_start < bytes.size() &&
        bytes[body_start] == '\n')
      ++body_start;
  }
  article->body =
      body_start == std::string::npos ? "" : bytes.substr(body_start);
  article->first_part = first_part;
  if (article->headline.find_first_not_of(" \t") == std::string::npos) {
    *err = "the first line (the headline) is empty";
    return false;
  }
  if (!clean_article(article, notes, err)) return false;
  std::string text = article_text(*article);
  if (text.size() > article_max_text_length) {
    char message[128];
    std::snprintf(message, sizeof message,
                  "the article text is %zu bytes; the door reads at most %zu",
                  text.size(), article_max_text_length);
    *err = message;
    return false;
  }
  if (std::size_t longest = longest_wrapped_line(article->body);
      longest > longest_framed_line) {
    char message[160];
    std::snprintf(message, sizeof message,
                  "a word makes a wrapped line of %zu characters; the door "
                  "shows it without a frame (it frames up to %zu)",
                  longest, longest_framed_line);
    notes->push_back(message);
  }
  return true;
}
