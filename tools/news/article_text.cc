// The text of an article as the sysop's tools make it: the parts the door's
// viewer reads, cleaned of what the door would misread, and its headline cut
// to what the index holds.
#include <cstring>
#include <string>
#include <string_view>

#include "tools/news/news_files.h"
#include "tools/news/tool_files.h"
#include "tools/news/tool_text.h"

namespace {

// Replaces every |from| in |text| by |to|; returns how many were replaced.
int replace_all(std::string* text, char from, char to) {
  int count = 0;
  for (char& c : *text) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

void trim(std::string* text, std::string_view blanks) {
  std::size_t end = text->find_last_not_of(blanks);
  if (end == std::string::npos) {
    text->clear();
    return;
  }
  text->erase(end + 1);
  text->erase(0, text->find_first_not_of(blanks));
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    std::size_t more;
    if (c < 0x80)
      more = 0;
    else if (c >= 0xC2 && c <= 0xDF)
      more = 1;
    else if (c >= 0xE0 && c <= 0xEF)
      more = 2;
    else if (c >= 0xF0 && c <= 0xF4)
      more = 3;
    else
      return false;
    if (i + more >= s.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += more + 1;
  }
  return true;
}

// Normalises the line ends of a text part, replaces what the door would
// misread and counts each kind of change. False on a NUL byte.
struct Changes {
  int tildes = 0;
  int backquotes = 0;
  int controls = 0;
};

bool clean_text(std::string* text, Changes* changes) {
  std::string out;
  out.reserve(text->size());
  for (std::size_t i = 0; i < text->size(); ++i) {
    unsigned char c = (*text)[i];
    if (c == 0) return false;
    if (c == '\r') {
      out += '\n';
      if (i + 1 < text->size() && (*text)[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += '\n';
    } else if (is_control(c)) {
      out += ' ';
      ++changes->controls;
    } else {
      out += char(c);
    }
  }
  changes->tildes += replace_all(&out, '~', '-');
  changes->backquotes += replace_all(&out, '`', '\'');
  *text = std::move(out);
  return true;
}

}  // namespace

std::string article_text(const Article& article) {
  std::string text;
  text.reserve(article.first_part.size() + article.body.size() + 3);
  // An empty first part would let the body be skipped in its place (a "~" at
  // the very start of the text is passed over).
  text.append(article.first_part.empty()
                  ? std::string_view(" ")
                  : std::string_view(article.first_part));
  std::size_t first_end = text.size();
  text.append(article.body);
  replace_all(&text, '~', '-');
  text.insert(first_end, 1, '~');
  text.push_back('~');
  return text;
}

bool split_article_text(const std::string& text, Article* article) {
  // Read as the door's viewer reads it: carriage returns dropped, Ctrl-Z
  // ends the text.
  std::string t;
  t.reserve(text.size());
  for (char c : text) {
    if (c == '\x1A') break;
    if (c != '\r') t += c;
  }
  std::size_t start = t.find_first_not_of('~');
  if (start == std::string::npos) return false;
  std::size_t separator = t.find('~', start);
  if (separator == std::string::npos) return false;
  std::size_t body_start = t.find_first_not_of('~', separator);
  if (body_start == std::string::npos) return false;
  std::size_t body_end = t.find('~', body_start);
  std::string body = t.substr(body_start, body_end == std::string::npos
                                              ? std::string::npos
                                              : body_end - body_start);
  if (body.find_first_not_of(std::string_view(" \n\x03\x04", 4)) ==
      std::string::npos)
    return false;
  article->first_part = t.substr(start, separator - start);
  article->body = std::move(body);
  return true;
}

std::string cut_headline(std::string_view headline) {
  std::size_t end = headline.find_last_not_of(' ');
  headline = headline.substr(0, end == std::string_view::npos ? 0 : end + 1);
  if (headline.size() <= std::size_t(index_max_headline_length))
    return std::string(headline);
  // The whole of a cut headline is seen on the article's page.
  for (std::size_t i = page_headline_length; i > 0; --i) {
    if (headline[i] != ' ') continue;
    std::string_view kept = headline.substr(0, i);
    std::size_t last = kept.find_last_not_of(' ');
    if (last != std::string_view::npos)
      return std::string(kept.substr(0, last + 1));
  }
  std::size_t n = page_headline_length;
  if (valid_utf8(headline)) {
    while (n > 0 && (static_cast<unsigned char>(headline[n]) & 0xC0) == 0x80)
      --n;
  }
  return std::string(headline.substr(0, n));
}

bool clean_article(Article* article, std::vector<std::string>* notes,
                   std::string* err) {
  Changes changes;
  std::string& headline = article->headline;
  for (char& c : headline) {
    unsigned char u = c;
    if (u == 0) {
      *err = "the headline holds a NUL byte";
      return false;
    }
    if (u == '`') {
      c = '\'';
      ++changes.backquotes;
    } else if (is_control(u)) {
      c = ' ';
      ++changes.controls;
    }
  }
  trim(&headline, " ");
  if (headline.empty()) {
    *err = "the headline is empty";
    return false;
  }
  if (!clean_text(&article->first_part, &changes)) {
    *err = "the date and source line holds a NUL byte";
    return false;
  }
  if (!clean_text(&article->body, &changes)) {
    *err = "the body holds a NUL byte";
    return false;
  }
  trim(&article->first_part, " \n");
  trim(&article->body, " \n");
  if (article->body.empty()) {
    *err = "the article has no body";
    return false;
  }
  std::size_t length = headline.size();
  if (length > std::size_t(index_max_headline_length)) {
    headline = cut_headline(headline);
    if (notes)
      notes->push_back(tool_format(
          "headline of %zu characters cut to %zu: \"%s\"", length,
          headline.size(), tool_text_for(stderr, headline).c_str()));
  }
  if (notes) {
    if (changes.tildes)
      notes->push_back(tool_format(
          "replaced %d \"~\" with \"-\" (the door separates an article's "
          "parts with it)",
          changes.tildes));
    if (changes.backquotes)
      notes->push_back(tool_format(
          "replaced %d backquote%s with an apostrophe (the door takes a "
          "backquote as the start of a colour)",
          changes.backquotes, changes.backquotes == 1 ? "" : "s"));
    if (changes.controls)
      notes->push_back(
          tool_format("replaced %d control character%s with blanks",
                      changes.controls, changes.controls == 1 ? "" : "s"));
  }
  return true;
}

bool article_from_feed(const Article& article) {
  if (article.mark == article_mark_feed) return true;
  if (article.mark == article_mark_packed) return false;
  // Unmarked news: import has always written "DATE - SOURCE" with DATE as
  // "YYYY-MM-DD HH:MM UTC" or "undated", and an "id:" line when the item
  // had a guid, id or link; pack writes "DATE, SOURCE".
  const std::string& first = article.first_part;
  if (first.starts_with("id: ") || first.find("\nid: ") != std::string::npos)
    return true;
  if (first.starts_with("undated - ")) return true;
  static constexpr char shape[] = "dddd-dd-dd dd:dd UTC - ";
  if (first.size() < sizeof shape - 1) return false;
  for (std::size_t i = 0; i + 1 < sizeof shape; ++i) {
    bool digit = first[i] >= '0' && first[i] <= '9';
    if (shape[i] == 'd' ? !digit : first[i] != shape[i]) return false;
  }
  return true;
}
