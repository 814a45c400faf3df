// Feed text for the door's callers: HTML to plain text, UTF-8 to code page
// 437, headline and body cuts, feed dates.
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

namespace {

// ---------------------------------------------------------------------------
// HTML to text

struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};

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

void html_walk(const xmlNode* node, bool pre, int depth, std::string* out) {
  if (depth > 200) return;  // deeper than any real article
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
      const char* text = reinterpret_cast<const char*>(node->content);
      if (text == nullptr) continue;
      for (const char* p = text; *p != '\0'; ++p) {
        char ch = *p;
        if (!pre && (ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f'))
          ch = ' ';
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
    bool paragraph = name_in(node, {"p", "h1", "h2", "h3", "h4", "h5", "h6",
                                    "blockquote", "pre", "table", "ul", "ol",
                                    "dl", "figure", "hr"});
    bool block = paragraph ||
                 name_in(node, {"div", "li", "tr", "dt", "dd", "section",
                                "article", "header", "footer", "aside",
                                "figcaption", "caption", "address", "nav",
                                "main", "body"});
    if (block) append_break(out, paragraph ? 2 : 1);
    if (name_is(node, "li")) *out += "* ";
    if (name_in(node, {"td", "th"})) out->push_back(' ');
    html_walk(node->children, pre || name_is(node, "pre"), depth + 1, out);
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

// ---------------------------------------------------------------------------
// Dates

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool valid_date(int y, int m, int d) {
  static constexpr int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= (m == 2 && !leap ? 28 : days[m - 1]);
}

// A small cursor over date text.
struct Scan {
  std::string_view s;
  std::size_t p = 0;
  bool end() const { return p >= s.size(); }
  void blanks() {
    while (!end() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r'))
      ++p;
  }
  bool ch(char c) {
    if (!end() && s[p] == c) {
      ++p;
      return true;
    }
    return false;
  }
  // Exactly |min|..|max| digits.
  bool number(int min, int max, int* out) {
    int n = 0, v = 0;
    while (!end() && n < max && s[p] >= '0' && s[p] <= '9') {
      v = v * 10 + (s[p] - '0');
      ++p, ++n;
    }
    *out = v;
    return n >= min;
  }
  std::string_view word() {
    std::size_t start = p;
    while (!end() && ((s[p] >= 'A' && s[p] <= 'Z') || (s[p] >= 'a' && s[p] <= 'z')))
      ++p;
    return s.substr(start, p - start);
  }
};

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// "+hhmm", "-hh:mm" or "Z"; minutes east of UTC.
bool zone_offset(Scan* s, int* minutes) {
  if (s->ch('Z') || s->ch('z')) {
    *minutes = 0;
    return true;
  }
  int sign = s->ch('+') ? 1 : (s->ch('-') ? -1 : 0);
  if (sign == 0) return false;
  int h, m = 0;
  if (!s->number(2, 2, &h)) return false;
  s->ch(':');
  if (!s->end() && !s->number(2, 2, &m)) return false;
  if (h > 23 || m > 59) return false;
  *minutes = sign * (h * 60 + m);
  return true;
}

bool make_time(int y, int mo, int d, int h, int mi, int se, int zone_minutes,
               int64_t* seconds) {
  if (!valid_date(y, mo, d) || h > 24 || mi > 59 || se > 60) return false;
  *seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se -
             zone_minutes * 60;
  return true;
}

bool parse_iso(std::string_view text, int64_t* seconds) {
  Scan s{text};
  s.blanks();
  int y, mo, d, h = 0, mi = 0, se = 0, zone = 0;
  if (!s.number(4, 4, &y) || !s.ch('-') || !s.number(2, 2, &mo) || !s.ch('-') ||
      !s.number(2, 2, &d))
    return false;
  bool time_follows = s.p + 1 < s.s.size() && s.s[s.p + 1] >= '0' &&
                      s.s[s.p + 1] <= '9';
  if (time_follows && (s.ch('T') || s.ch('t') || s.ch(' '))) {
    if (!s.number(2, 2, &h) || !s.ch(':') || !s.number(2, 2, &mi)) return false;
    if (s.ch(':') && !s.number(2, 2, &se)) return false;
    if (s.ch('.') || s.ch(',')) {
      int fraction;
      if (!s.number(1, 9, &fraction)) return false;
      while (!s.end() && s.s[s.p] >= '0' && s.s[s.p] <= '9') ++s.p;
    }
    if (!s.end() && s.s[s.p] != ' ' && !zone_offset(&s, &zone)) return false;
  }
  s.blanks();
  return s.end() && make_time(y, mo, d, h, mi, se, zone, seconds);
}

bool parse_rfc822(std::string_view text, int64_t* seconds) {
  static constexpr const char* months[] = {"jan", "feb", "mar", "apr",
                                           "may", "jun", "jul", "aug",
                                           "sep", "oct", "nov", "dec"};
  struct Zone {
    const char* name;
    int minutes;
  };
  static constexpr Zone zones[] = {
      {"ut", 0},        {"utc", 0},       {"gmt", 0},       {"z", 0},
      {"est", -5 * 60}, {"edt", -4 * 60}, {"cst", -6 * 60}, {"cdt", -5 * 60},
      {"mst", -7 * 60}, {"mdt", -6 * 60}, {"pst", -8 * 60}, {"pdt", -7 * 60},
      {"cet", 60},      {"cest", 120},    {"bst", 60},
  };
  Scan s{text};
  s.blanks();
  std::string_view first = s.word();
  if (!first.empty()) {  // the day of the week, not checked
    s.blanks();
    if (!s.ch(',')) return false;
    s.blanks();
  }
  int d, y, h, mi, se = 0, zone = 0;
  if (!s.number(1, 2, &d)) return false;
  s.blanks();
  std::string_view month = s.word();
  int mo = 0;
  for (int i = 0; i < 12; ++i)
    if (month.size() >= 3 && equal_nocase(month.substr(0, 3), months[i])) mo = i + 1;
  if (mo == 0) return false;
  s.blanks();
  if (!s.number(2, 4, &y)) return false;
  if (y < 100) y += y < 70 ? 2000 : 1900;
  s.blanks();
  if (!s.number(1, 2, &h) || !s.ch(':') || !s.number(2, 2, &mi)) return false;
  if (s.ch(':') && !s.number(2, 2, &se)) return false;
  s.blanks();
  if (!s.end()) {
    if (!zone_offset(&s, &zone)) {
      std::string_view name = s.word();
      bool known = false;
      for (const Zone& z : zones) {
        if (equal_nocase(name, z.name)) {
          zone = z.minutes;
          known = true;
        }
      }
      if (!known) return false;
    }
    s.blanks();
    if (s.ch('(')) s.p = s.s.size();  // "(PST)" comments
  }
  return s.end() && make_time(y, mo, d, h, mi, se, zone, seconds);
}

}  // namespace

std::string import_html_to_text(std::string_view html) {
  if (html.empty()) return "";
  // A fragment in a document of its own; the parser decodes the entities.
  std::string document = "<html><body>";
  document.append(html);
  document += "</body></html>";
  std::unique_ptr<xmlDoc, DocFree> doc(htmlReadMemory(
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
  html_walk(xmlDocGetRootElement(doc.get()), false, 0, &out);
  return out;
}

std::string import_to_cp437(std::string_view utf8, bool keep_line_feeds) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t p = 0;
  while (p < utf8.size()) {
    char32_t c;
    if (cp437_utf8_next(utf8, &p, &c))
      append_cp437(c, keep_line_feeds, &out);
    else
      out.push_back('?');
  }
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
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t at = p;
    char32_t c = static_cast<unsigned char>(text[p]);
    if (encoding == TextEncoding::latin1) {
      ++p;
    } else if (!cp437_utf8_next(text, &p, &c)) {
      if (misses->bad_bytes++ == 0) misses->first_bad = at;
      out.push_back('?');
      continue;
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (!cp437_append_form(c, &out)) {
      ++misses->characters[c];
      out.push_back('?');
    }
  }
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

bool import_parse_date(std::string_view text, int64_t* seconds) {
  return parse_iso(text, seconds) || parse_rfc822(text, seconds);
}

bool import_parse_day(std::string_view text, int64_t* seconds) {
  Scan s{text};
  int y, mo, d;
  if (!s.number(4, 4, &y) || !s.ch('-') || !s.number(2, 2, &mo) || !s.ch('-') ||
      !s.number(2, 2, &d) || !s.end())
    return false;
  return make_time(y, mo, d, 0, 0, 0, 0, seconds);
}

std::string import_format_date(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // civil_from_days
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u %02d:%02d UTC",
           static_cast<long long>(y), m, d, static_cast<int>(rest / 3600),
           static_cast<int>(rest % 3600 / 60));
  return buffer;
}
