// Feed text for the door's callers: HTML to plain text, UTF-8 to code page
// 437, headline and body cuts.
#include "tools/import/import_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

#include "cp437/cp437_text.h"
#include "tools/import/import_date.h"
#include "tools/import/import_translit.h"
#include "tools/import/import_xml.h"

namespace {

// ---------------------------------------------------------------------------
// HTML to text

bool name_is(const xmlNode* node, const char* name) {
  return node->name != nullptr &&
         xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

bool name_in(const xmlNode* node, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (name_is(node, name)) return true;
  return false;
}

void append_break(std::string* out, int breaks) {
  // Counts the line feeds already at the end, so blocks in blocks do not
  // pile up empty lines.
  int have = 0;
  for (auto it = out->rbegin(); it != out->rend() && *it == '\n'; ++it) ++have;
  for (; have < breaks; ++have) out->push_back('\n');
}

// |item| holds a list item's "* " until the item's first text, so that
// blocks inside the item do not part it from its text.
void html_walk(const xmlNode* node, bool pre, int depth, std::string* out,
               std::string* item) {
  if (depth > 200) return;  // deeper than any real article
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      const char* text = reinterpret_cast<const char*>(node->content);
      if (text == nullptr) continue;
      for (const char* p = text; *p != '\0'; ++p) {
        char ch = *p;
        if (!pre && (ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f'))
          ch = ' ';
        if (!item->empty() && ch != ' ' && ch != '\n' && ch != '\t') {
          *out += *item;
          item->clear();
        }
        out->push_back(ch);
      }
      continue;
    }
    if (node->type != XML_ELEMENT_NODE) continue;
    if (name_in(node, {"script", "style", "head", "title", "noscript",
                       "template", "iframe", "object", "svg", "math",
                       "select", "button"}))
      continue;
    if (name_is(node, "br")) {
      out->push_back('\n');
      continue;
    }
    bool paragraph =
        name_in(node, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote",
                       "pre", "table", "ul", "ol", "dl", "figure", "hr", "li"});
    bool block = paragraph ||
                 name_in(node, {"div", "tr", "dt", "dd", "section", "article",
                                "header", "footer", "aside", "figcaption",
                                "caption", "address", "nav", "main", "body"});
    if (block) append_break(out, paragraph ? 2 : 1);
    if (name_is(node, "li")) *item = "* ";
    if (name_in(node, {"td", "th"})) out->push_back(' ');
    html_walk(node->children, pre || name_is(node, "pre"), depth + 1, out,
              item);
    if (name_is(node, "li")) item->clear();
    if (block) append_break(out, paragraph ? 2 : 1);
  }
}

// ---------------------------------------------------------------------------
// UTF-8 to code page 437

void append_cp437(char32_t c, bool keep_line_feeds, std::string* out) {
  if (c < 0x80) {
    if (c == '`') {
      out->push_back('\'');
    } else if (c == '~') {
      out->push_back('-');
    } else if (c == '\n') {
      out->push_back(keep_line_feeds ? '\n' : ' ');
    } else if (c == '\r' || c == 0x7F) {
      // dropped: a CR LF pair reads as one line feed
    } else if (c < 0x20) {
      out->push_back(' ');
    } else {
      out->push_back(static_cast<char>(c));
    }
    return;
  }
  if (c < 0xA0) {  // C1 controls
    out->push_back(' ');
    return;
  }
  if (!cp437_append_form(c, out)) out->push_back('?');
}

// Whether |c| (U+00A0 and above) has a byte or stand-in in code page 437.
bool has_form(char32_t c) {
  // Cyrillic to Mongolian, and kana, Hangul and Chinese: none there.
  if ((c >= 0x0400 && c < 0x1680) || (c > 0x3000 && c < 0xFE00)) return false;
  std::string scratch;
  return cp437_append_form(c, &scratch);
}

bool is_combining(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// Decodes |text| (UTF-8, or Latin-1 when |latin1|) and hands each character
// to |emit|; runs of those code page 437 lacks (a word of another script,
// the marks on its letters with it) are put in Latin letters first, a run
// at a time so the transforms see a word whole. A byte that is not UTF-8
// goes to |bad| with its offset, ending the run before it.
template <class Emit, class Bad>
void each_character(std::string_view text, bool latin1, Emit emit, Bad bad) {
  auto decode = [&](std::size_t* p, char32_t* c) {
    if (!latin1) return cp437_utf8_next(text, p, c);
    *c = static_cast<unsigned char>(text[(*p)++]);
    return true;
  };
  std::u32string run, latin;
  char32_t before = 0;  // the character before the run
  auto flush = [&] {
    if (run.empty()) return;
    latin.clear();
    import_transliterate(run, before, &latin);
    for (char32_t c : latin) emit(c);
    run.clear();
  };
  bool greek_before = false;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t at = p;
    char32_t c;
    if (!decode(&p, &c)) {
      flush();
      bad(at);
      greek_before = false;
      before = 0;
      continue;
    }
    const bool greek = import_is_greek(c);
    bool to_latin;
    if (c < 0xA0) {
      to_latin = false;
    } else if (!run.empty() && is_combining(c)) {
      to_latin = true;
    } else if (greek && !greek_before) {
      // A Greek letter beside another is a word of Greek, not a sign.
      std::size_t next = p;
      char32_t after;
      to_latin = (next < text.size() && decode(&next, &after) &&
                  import_is_greek(after)) ||
                 !has_form(c);
    } else {
      to_latin = greek || !has_form(c);
    }
    greek_before = greek;
    if (to_latin) {
      run.push_back(c);
      continue;
    }
    flush();
    emit(c);
    before = c;
  }
  flush();
}

}  // namespace

std::string import_html_to_text(std::string_view html) {
  import_transliteration_ahead(html);
  if (html.empty()) return "";
  // A fragment in a document of its own; the parser decodes the entities.
  std::string document = "<html><body>";
  document.append(html);
  document += "</body></html>";
  UniqueXmlDoc doc(htmlReadMemory(
      document.data(), static_cast<int>(document.size()), nullptr, "UTF-8",
      HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
          HTML_PARSE_RECOVER));
  std::string out;
  if (doc == nullptr) {
    // Not parsable at all: keep the text between the tags.
    bool in_tag = false;
    for (char ch : html) {
      if (ch == '<') in_tag = true;
      else if (ch == '>') in_tag = false;
      else if (!in_tag) out.push_back(ch);
    }
    return out;
  }
  std::string item;
  html_walk(xmlDocGetRootElement(doc.get()), false, 0, &out, &item);
  return out;
}

std::string import_to_cp437(std::string_view utf8, bool keep_line_feeds) {
  std::string out;
  out.reserve(utf8.size());
  each_character(
      utf8, false, [&](char32_t c) { append_cp437(c, keep_line_feeds, &out); },
      [&](std::size_t) { out.push_back('?'); });
  return out;
}

std::size_t import_utf8_fault(std::string_view text) {
  return cp437_utf8_fault(text);
}

std::string import_text_to_cp437(std::string_view text, TextEncoding encoding,
                                 Cp437Misses* misses) {
  if (encoding == TextEncoding::cp437) return std::string(text);
  std::string out;
  out.reserve(text.size());
  each_character(
      text, encoding == TextEncoding::latin1,
      [&](char32_t c) {
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (!cp437_append_form(c, &out)) {
          ++misses->characters[c];
          out.push_back('?');
        }
      },
      [&](std::size_t at) {
        if (misses->bad_bytes++ == 0) misses->first_bad = at;
        out.push_back('?');
      });
  return out;
}

std::string import_fold_blanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int line_feeds = 0;  // pending, written before the next word
  bool blank = false;
  for (char ch : text) {
    if (ch == '\n') {
      ++line_feeds;
      blank = false;
    } else if (ch == ' ') {
      blank = true;
    } else {
      if (!out.empty()) {
        if (line_feeds > 0)
          out.append(std::min(line_feeds, 2), '\n');
        else if (blank)
          out.push_back(' ');
      }
      line_feeds = 0;
      blank = false;
      out.push_back(ch);
    }
  }
  return out;
}

std::string import_headline(std::string_view title_utf8, std::size_t longest) {
  std::string line = import_fold_blanks(import_to_cp437(title_utf8, false));
  longest = std::clamp<std::size_t>(longest, 20, 80);
  if (line.size() <= longest) return line;
  std::size_t room = longest - 3;  // for "..."
  std::size_t cut = line.rfind(' ', room);
  if (cut == std::string::npos || cut < room / 2) cut = room;
  line.resize(cut);
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line + "...";
}

std::string import_body(std::string_view text_utf8, std::string_view link) {
  std::string folded = import_fold_blanks(import_to_cp437(text_utf8, true));
  // Words longer than the viewer's lines are split.
  std::string body;
  body.reserve(folded.size());
  std::size_t word = 0;
  for (char ch : folded) {
    if (ch == ' ' || ch == '\n') {
      word = 0;
    } else if (++word > import_longest_word) {
      body.push_back(' ');
      word = 1;
    }
    body.push_back(ch);
  }
  // The first part, the separators and the note at the cut need room too.
  constexpr std::size_t room = import_longest_text - 1000;
  if (body.size() > room) {
    std::size_t cut = body.find_last_of(" \n", room);
    if (cut == std::string::npos) cut = room;
    body.resize(cut);
    while (!body.empty() && (body.back() == ' ' || body.back() == '\n'))
      body.pop_back();
    std::string note = import_fold_blanks(import_to_cp437(link, false));
    if (note.size() > 400) note.clear();
    body += note.empty() ? " [...]" : " [...] The full article: " + note;
  }
  return body;
}

std::string import_from_line(std::string_view source, bool dated,
                             int64_t seconds) {
  std::string line(source);
  if (!dated) return line;
  // "2027-01-03 10:00 UTC" into "3 Jan 2027 10:00".
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr",
                                           "May", "Jun", "Jul", "Aug",
                                           "Sep", "Oct", "Nov", "Dec"};
  std::string date = import_format_date(seconds);
  int month = std::stoi(date.substr(5, 2));
  int day = std::stoi(date.substr(8, 2));
  if (!line.empty()) line += ", ";
  return line + std::to_string(day) + " " + months[month - 1] + " " +
         date.substr(0, 4) + " " + date.substr(11, 5);
}

