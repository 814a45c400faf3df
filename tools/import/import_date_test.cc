// Feed dates in the forms feeds write them, each checked to the minute, and
// the near misses that must leave an item undated rather than misdated.
#include "tools/import/import_date.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of date texts through import_parse_date and compares what it accepts, written back
// by import_format_date, with the UTC text expected. Both tests build a table and hand it to
// expect_dates, which carries nothing over from one row to the next. A null expectation means the
// parser must return false. Expected texts end at the minute, so the seconds of an input are not
// compared.
struct DateCase {
  const char* text;
  const char* utc;  // nullptr: no date
};

// Uses EXPECT rather than ASSERT, so a failing row does not hide those after it; the text streamed
// into the message tells which row failed.
void expect_dates(const DateCase* cases, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    int64_t seconds = 0;
    bool ok = import_parse_date(cases[i].text, &seconds);
    EXPECT_EQ(ok, cases[i].utc != nullptr) << cases[i].text;
    // Both conditions matter: after a refusal |seconds| holds no date to format, and a null |utc|
    // compared with a std::string would be read through the null pointer.
    if (ok && cases[i].utc != nullptr) {
      EXPECT_EQ(import_format_date(seconds), cases[i].utc) << cases[i].text;
    }
  }
}

}  // namespace

// The weekday is not held against the date: 29 Feb 2024 was a Thursday, yet the row that calls it
// "Tue" expects that day. 31 Apr is refused because April has 30 days.
TEST(ImportDate, Rfc822AndItsRelatives) {
  // Expected times are the local time minus the zone's offset: 15:04 at -0700 becomes 22:04, at
  // +01:00 it becomes 14:04. Military letters follow the same sum: A is -1 (16:04), N is +1
  // (14:04), Y is +12 (03:04). Two-digit years fall in both centuries: 04 means 2004, 94 means
  // 1994.
  const DateCase cases[] = {
      // Parts left out
      {"02 Jan 2006 15:04:05 -0700", "2006-01-02 22:04 UTC"},
      {"Mon, 02 Jan 2006 15:04 GMT", "2006-01-02 15:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05", "2006-01-02 15:04 UTC"},
      {"Mon, 02 Jan 2006", "2006-01-02 00:00 UTC"},
      {"2 Jan 2006", "2006-01-02 00:00 UTC"},
      {"Mon 02 Jan 2006 15:04:05 +01:00", "2006-01-02 14:04 UTC"},
      // Years, months, order
      {"Thu, 01 Jan 04 19:48:21 GMT", "2004-01-01 19:48 UTC"},
      {"Sat, 2 Jan 99 10:00 GMT", "1999-01-02 10:00 UTC"},
      {"Monday, 02 January 2006 15:04:05 GMT", "2006-01-02 15:04 UTC"},
      {"Tue, 5 Sept 2006 08:00 GMT", "2006-09-05 08:00 UTC"},
      {"Jan 02 2006 15:04:05 GMT", "2006-01-02 15:04 UTC"},
      {"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06 08:49 UTC"},
      // North American and European zones
      {"Mon, 02 Jan 2006 15:04:05 EST", "2006-01-02 20:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 EDT", "2006-07-03 19:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 CST", "2006-01-02 21:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 CDT", "2006-07-03 20:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 MST", "2006-01-02 22:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 MDT", "2006-07-03 21:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 pst", "2006-01-02 23:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 PDT", "2006-07-03 22:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 MET", "2006-01-02 14:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 MEST", "2006-07-03 13:04 UTC"},
      {"Mon, 03 Jul 2006 15:04:05 CEST", "2006-07-03 13:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 Etc/GMT", "2006-01-02 15:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 GMT+01:00", "2006-01-02 14:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 UTC-0500", "2006-01-02 20:04 UTC"},
      {"Tue, 29 Feb 2024 23:59 +0100 (CET)", "2024-02-29 22:59 UTC"},
      // Military letters, signed as RFC 822 gives them
      {"Mon, 02 Jan 2006 15:04:05 Z", "2006-01-02 15:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 A", "2006-01-02 16:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 N", "2006-01-02 14:04 UTC"},
      {"Mon, 02 Jan 2006 15:04:05 Y", "2006-01-02 03:04 UTC"},
      // asctime, and Unix date's zone before the year
      {"Sun Jan  1 15:04:05 2006", "2006-01-01 15:04 UTC"},
      {"Mon Jan 02 15:04:05 -0700 2006", "2006-01-02 22:04 UTC"},
      {"Mon Jan 2 15:04:05 MST 2006", "2006-01-02 22:04 UTC"},
      // Better undated than misdated
      {"Mon, 02 Jan 2006 15:04:05 Mars", nullptr},
      {"Mon, 02 Jan 2006 15:04:05 Etc/GMT+5", nullptr},  // sign read both ways
      {"Mon, 02 Jan 2006 15:04:05 ET", nullptr},  // standard or summer time?
      {"Mon, 02 Jan 2006 15:04:05 J", nullptr},
      {"Mon, 31 Apr 2006 10:00 GMT", nullptr},
      {"Mon, 02 Jan 206 10:00 GMT", nullptr},
      {"Mon, 02 Jan 1969 10:00 GMT", nullptr},
      {"Mon, 02 Jan 2006 10:00 GMT extra", nullptr},
      {"Mo, 02 Jan 2006 10:00 GMT", nullptr},
      {"02 Ja 2006", nullptr},
      {"Jan 2006", nullptr},
      {"Sun Jan  1 15:04:05", nullptr},
      {"Mon, 02 Jan 2006 15:4 GMT", nullptr},
      {"Mon, 02 Jan 2006 15:04:05 +25:00", nullptr},
  };
  // The count has to be taken here, while |cases| is still an array; expect_dates receives only a
  // pointer.
  expect_dates(cases, std::size(cases));
}

// Parts left out at the end take their lowest value: "2006" is 1 January at 00:00. A time needs a
// whole date before it, so "2006T15:04" is refused.
TEST(ImportDate, W3cAndIso8601) {
  // Three digits after the year are a day of the year: January to June 2006 have 181 days, so day
  // 184 is 3 July. Day 366 exists in 2004 but not in 2005.
  const DateCase cases[] = {
      // Partial forms
      {"2006", "2006-01-01 00:00 UTC"},
      {"2006-07", "2006-07-01 00:00 UTC"},
      {"2006-07-03", "2006-07-03 00:00 UTC"},
      {"2006-7-3", "2006-07-03 00:00 UTC"},
      {"2006-07-03T15", "2006-07-03 15:00 UTC"},
      {"2006-07-03T15:04", "2006-07-03 15:04 UTC"},
      {"2006-07-03T15:04Z", "2006-07-03 15:04 UTC"},
      {"2006-07-03T15:04:05+02", "2006-07-03 13:04 UTC"},
      {"2006-07-03 15:04:05 -0500", "2006-07-03 20:04 UTC"},
      {"2006-07-03T15:04:05.250-03:30", "2006-07-03 18:34 UTC"},
      {"2006-07-03T15:04:05,5Z", "2006-07-03 15:04 UTC"},
      {"2006-07-03T15:04:05 GMT", "2006-07-03 15:04 UTC"},
      // Basic and ordinal forms
      {"20060703", "2006-07-03 00:00 UTC"},
      {"20060703T150405Z", "2006-07-03 15:04 UTC"},
      {"20060703T1504+0100", "2006-07-03 14:04 UTC"},
      {"2006-184", "2006-07-03 00:00 UTC"},
      {"2004366", "2004-12-31 00:00 UTC"},
      // Better undated than misdated
      {"2006-13", nullptr},
      {"2006-02-29", nullptr},
      {"2005-366", nullptr},
      {"200607", nullptr},
      {"06-07-03", nullptr},
      {"--07-03", nullptr},
      {"2006-07-03T15:04:05 Mars", nullptr},
      {"2006-07-03T25:00Z", nullptr},
      {"1969-12-31", nullptr},
      {"2006T15:04", nullptr},
  };
  expect_dates(cases, std::size(cases));
}
