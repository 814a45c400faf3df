// Feed dates: RFC 822 and its relatives (asctime, RFC 850) read word by
// word, so that a part left out is simply absent; W3C / ISO 8601 read by a
// cursor. Unknown zones and impossible days give no date at all.
#include "tools/import/import_date.h"

#include <cstdio>
#include <vector>

namespace {

int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30,
                                 31, 31, 30, 31, 30, 31};
  return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

bool make_time(int y, int mo, int d, int h, int mi, int se, int zone_minutes,
               int64_t* seconds) {
  if (y < 1970 || y > 9999 || mo < 1 || mo > 12 || d < 1 ||
      d > days_in_month(y, mo) || h > 24 || mi > 59 || se > 60)
    return false;
  *seconds = days_from_civil(y, mo, d) * 86400 + h * 3600 + mi * 60 + se -
             zone_minutes * 60;
  return true;
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// |word| as a number of |min|..|max| digits and nothing else.
bool number_word(std::string_view word, std::size_t min, std::size_t max,
                 int* out) {
  if (word.size() < min || word.size() > max) return false;
  int v = 0;
  for (char c : word) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
  }
  *out = v;
  return true;
}

// |word| (a trailing "." allowed) as the first three or more letters of one
// of |names|; 1-based, 0 when none.
int name_index(std::string_view word, const char* const* names, int count) {
  if (!word.empty() && word.back() == '.') word.remove_suffix(1);
  if (word.size() < 3) return 0;
  for (int i = 0; i < count; ++i) {
    std::string_view name = names[i];
    if (word.size() <= name.size() &&
        equal_nocase(word, name.substr(0, word.size())))
      return i + 1;
  }
  return 0;
}

int month_of(std::string_view word) {
  static constexpr const char* months[] = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  return name_index(word, months, 12);
}

bool is_weekday(std::string_view word) {
  static constexpr const char* days[] = {"monday",   "tuesday", "wednesday",
                                         "thursday", "friday",  "saturday",
                                         "sunday"};
  return name_index(word, days, 7) != 0;
}

// Zones by name, in minutes east of UTC. Names that stand for a zone's
// standard and summer time alike ("ET", "CT") and names several zones use
// ("IST") are left out: their hour is a guess.
struct ZoneName {
  const char* name;
  int minutes;
};
constexpr ZoneName zone_names[] = {
    // Universal time
    {"ut", 0},
    {"utc", 0},
    {"uct", 0},
    {"gmt", 0},
    {"z", 0},
    {"zulu", 0},
    // North America
    {"ast", -4 * 60},
    {"adt", -3 * 60},  // Atlantic
    {"est", -5 * 60},
    {"edt", -4 * 60},  // Eastern
    {"cst", -6 * 60},
    {"cdt", -5 * 60},  // Central
    {"mst", -7 * 60},
    {"mdt", -6 * 60},  // Mountain
    {"pst", -8 * 60},
    {"pdt", -7 * 60},  // Pacific
    {"akst", -9 * 60},
    {"akdt", -8 * 60},
    {"hst", -10 * 60},
    // Europe
    {"wet", 0},
    {"west", 60},
    {"bst", 60},
    {"cet", 60},
    {"cest", 120},
    {"met", 60},
    {"mest", 120},
    {"mez", 60},
    {"mesz", 120},  // German names of CET and CEST
    {"eet", 120},
    {"eest", 180},
    {"msk", 180},
    // Military letters as RFC 822 gives them (J is not used)
    {"a", -60},
    {"b", -120},
    {"c", -180},
    {"d", -240},
    {"e", -300},
    {"f", -360},
    {"g", -420},
    {"h", -480},
    {"i", -540},
    {"k", -600},
    {"l", -660},
    {"m", -720},
    {"n", 60},
    {"o", 120},
    {"p", 180},
    {"q", 240},
    {"r", 300},
    {"s", 360},
    {"t", 420},
    {"u", 480},
    {"v", 540},
    {"w", 600},
    {"x", 660},
    {"y", 720},
};

// "+hh", "+hhmm" or "-hh:mm", the whole of |word|; minutes east of UTC.
bool offset_of(std::string_view word, int* minutes) {
  if (word.empty() || (word[0] != '+' && word[0] != '-')) return false;
  int sign = word[0] == '+' ? 1 : -1;
  word.remove_prefix(1);
  int h, m = 0;
  if (word.size() == 5 && word[2] == ':') {
    if (!number_word(word.substr(0, 2), 2, 2, &h) ||
        !number_word(word.substr(3), 2, 2, &m))
      return false;
  } else if (word.size() == 4) {
    if (!number_word(word.substr(0, 2), 2, 2, &h) ||
        !number_word(word.substr(2), 2, 2, &m))
      return false;
  } else if (!number_word(word, 2, 2, &h)) {
    return false;
  }
  if (h > 23 || m > 59) return false;
  *minutes = sign * (h * 60 + m);
  return true;
}

// A zone as one word: an offset, a name, "Etc/GMT" (but not "Etc/GMT+5",
// whose sign is read both ways), or "GMT+01:00".
bool zone_of(std::string_view word, int* minutes) {
  if (offset_of(word, minutes)) return true;
  if (word.size() > 4 && equal_nocase(word.substr(0, 4), "etc/"))
    word.remove_prefix(4);
  else
    for (std::string_view universal : {"gmt", "utc", "ut"})
      if (word.size() > universal.size() &&
          equal_nocase(word.substr(0, universal.size()), universal) &&
          offset_of(word.substr(universal.size()), minutes))
        return true;
  for (const ZoneName& z : zone_names) {
    if (equal_nocase(word, z.name)) {
      *minutes = z.minutes;
      return true;
    }
  }
  return false;
}

// "h:mm", "hh:mm" or "hh:mm:ss", seconds perhaps with a fraction.
bool time_of(std::string_view word, int* h, int* mi, int* se) {
  *se = 0;
  std::size_t colon = word.find(':');
  if (colon == std::string_view::npos ||
      !number_word(word.substr(0, colon), 1, 2, h))
    return false;
  word.remove_prefix(colon + 1);
  std::size_t second = word.find(':');
  if (!number_word(word.substr(0, second), 2, 2, mi)) return false;
  if (second == std::string_view::npos) return true;
  word.remove_prefix(second + 1);
  std::size_t dot = word.find('.');
  if (dot != std::string_view::npos) {
    int fraction;
    if (!number_word(word.substr(dot + 1), 1, 9, &fraction)) return false;
    word = word.substr(0, dot);
  }
  return number_word(word, 2, 2, se);
}

bool year_of(std::string_view word, int* y) {
  if (number_word(word, 4, 4, y)) return true;
  if (!number_word(word, 2, 2, y)) return false;
  *y += *y < 70 ? 2000 : 1900;
  return true;
}

// The words of a date: blanks and commas separate them, a parenthesised
// comment ends it, and RFC 850's "02-Jan-06" is three words.
bool words_of(std::string_view text, std::vector<std::string_view>* words) {
  std::size_t comment = text.find('(');
  if (comment != std::string_view::npos) text = text.substr(0, comment);
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t end = text.find_first_of(" \t\r\n,", p);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(p, end - p);
    p = end + 1;
    if (word.empty()) continue;
    std::size_t dash = word.find('-');
    std::size_t dash2 = dash == std::string_view::npos || dash == 0
                            ? std::string_view::npos
                            : word.find('-', dash + 1);
    if (dash2 != std::string_view::npos &&
        month_of(word.substr(dash + 1, dash2 - dash - 1)) != 0) {
      words->push_back(word.substr(0, dash));
      words->push_back(word.substr(dash + 1, dash2 - dash - 1));
      words->push_back(word.substr(dash2 + 1));
    } else {
      words->push_back(word);
    }
    if (words->size() > 8) return false;
  }
  return true;
}

// RFC 822 and its relatives: [weekday] day month year [time [zone]],
// [weekday] month day year [time [zone]] and asctime's [weekday] month day
// time [zone] year.
bool parse_rfc822(std::string_view text, int64_t* seconds) {
  std::vector<std::string_view> w;
  if (!words_of(text, &w)) return false;
  std::size_t i = 0, n = w.size();
  auto next = [&]() { return i < n ? w[i] : std::string_view(); };
  if (is_weekday(next())) ++i;
  int d, mo, y, h = 0, mi = 0, se = 0, zone = 0;
  bool month_first = false;
  if (i + 1 < n && number_word(w[i], 1, 2, &d) &&
      (mo = month_of(w[i + 1])) != 0) {
    i += 2;
  } else if (i + 1 < n && (mo = month_of(w[i])) != 0 &&
             number_word(w[i + 1], 1, 2, &d)) {
    i += 2;
    month_first = true;
  } else {
    return false;
  }
  if (year_of(next(), &y)) {
    ++i;
    if (time_of(next(), &h, &mi, &se)) ++i;
    if (zone_of(next(), &zone)) ++i;
  } else if (month_first && time_of(next(), &h, &mi, &se)) {  // asctime
    ++i;
    if (zone_of(next(), &zone)) ++i;
    if (!number_word(next(), 4, 4, &y)) return false;
    ++i;
  } else {
    return false;
  }
  return i == n && make_time(y, mo, d, h, mi, se, zone, seconds);
}

// A small cursor over ISO 8601 text.
struct Scan {
  std::string_view s;
  std::size_t p = 0;
  bool end() const { return p >= s.size(); }
  char peek(std::size_t ahead = 0) const {
    return p + ahead < s.size() ? s[p + ahead] : '\0';
  }
  bool ch(char c) {
    if (peek() != c) return false;
    ++p;
    return true;
  }
  // The digits from here (at most 9).
  std::size_t digits() const {
    std::size_t n = 0;
    while (n < 10 && is_digit(peek(n))) ++n;
    return n;
  }
  int number(std::size_t count) {
    int v = 0;
    for (std::size_t k = 0; k < count; ++k) v = v * 10 + (s[p++] - '0');
    return v;
  }
};

// Day |ordinal| of year |y| as its month and day.
bool from_ordinal(int y, int ordinal, int* mo, int* d) {
  if (ordinal < 1) return false;
  for (*mo = 1; *mo <= 12; ++*mo) {
    if (ordinal <= days_in_month(y, *mo)) {
      *d = ordinal;
      return true;
    }
    ordinal -= days_in_month(y, *mo);
  }
  return false;
}

// W3C and ISO 8601: "2006", "2006-01", "2006-01-02" (or "2006-1-2"),
// "20060102", "2006-002", "2006002", then perhaps a time ("T15",
// "T15:04", "T15:04:05.25", "T150405", or after a blank) and a zone.
bool parse_iso(std::string_view text, int64_t* seconds) {
  Scan s{text};
  int y, mo = 1, d = 1, h = 0, mi = 0, se = 0, zone = 0;
  bool whole_day = true;  // a time follows only a day
  std::size_t n = s.digits();
  if (n == 4) {
    y = s.number(4);
    if (s.ch('-')) {
      n = s.digits();
      if (n == 3) {
        if (!from_ordinal(y, s.number(3), &mo, &d)) return false;
      } else if (n == 1 || n == 2) {
        mo = s.number(n);
        if (s.ch('-')) {
          n = s.digits();
          if (n < 1 || n > 2) return false;
          d = s.number(n);
        } else {
          whole_day = false;
        }
      } else {
        return false;
      }
    } else {
      whole_day = false;
    }
  } else if (n == 8) {
    y = s.number(4);
    mo = s.number(2);
    d = s.number(2);
  } else if (n == 7) {
    y = s.number(4);
    if (!from_ordinal(y, s.number(3), &mo, &d)) return false;
  } else {
    return false;
  }
  if (whole_day && (s.peek() == 'T' || s.peek() == 't' || s.peek() == ' ') &&
      is_digit(s.peek(1))) {
    ++s.p;
    n = s.digits();
    if (n == 2) {
      h = s.number(2);
      if (s.ch(':')) {
        if (s.digits() != 2) return false;
        mi = s.number(2);
        if (s.ch(':')) {
          if (s.digits() != 2) return false;
          se = s.number(2);
        }
      }
    } else if (n == 4 || n == 6) {
      h = s.number(2);
      mi = s.number(2);
      if (n == 6) se = s.number(2);
    } else {
      return false;
    }
    if (s.ch('.') || s.ch(',')) {
      if (s.digits() == 0) return false;
      while (is_digit(s.peek())) ++s.p;
    }
    while (s.ch(' ')) {
    }
    if (!s.end() && !zone_of(s.s.substr(s.p), &zone)) return false;
  } else if (!s.end()) {
    return false;
  }
  return make_time(y, mo, d, h, mi, se, zone, seconds);
}

std::string_view trimmed(std::string_view text) {
  std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return text.substr(a, text.find_last_not_of(" \t\r\n") - a + 1);
}

}  // namespace

bool import_parse_date(std::string_view text, int64_t* seconds) {
  text = trimmed(text);
  if (text.empty() || text.size() > 100) return false;
  return parse_iso(text, seconds) || parse_rfc822(text, seconds);
}

bool import_parse_day(std::string_view text, int64_t* seconds) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int y, mo, d;
  return number_word(text.substr(0, 4), 4, 4, &y) &&
         number_word(text.substr(5, 2), 2, 2, &mo) &&
         number_word(text.substr(8, 2), 2, 2, &d) &&
         make_time(y, mo, d, 0, 0, 0, 0, seconds);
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
