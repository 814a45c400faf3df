// The dates feeds carry, in every form feed readers read, as seconds since
// 1970 UTC; and the --since day and the date shown in reports. [import_date.cc]
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Parses a feed's date into seconds since 1970 UTC. Read are RFC 822 and its
// variants ("Mon, 02 Jan 2006 15:04:05 -0700", the weekday, seconds, time or
// zone left out, two-digit years, full month names, month before day, RFC
// 850's "02-Jan-06", a trailing "(CET)"), asctime ("Mon Jan  2 15:04:05
// 2006", with or without a zone before the year), and W3C / ISO 8601 ("2006",
// "2006-01", "2006-01-02", "20060102", "2006-002", with a time as "T15:04",
// "15:04:05.123" or "150405" and a zone as "Z", "+01", "+01:00" or "+0100").
// Zones by name: UT, UTC, GMT, Etc/GMT, Z, the US (EST, EDT, ... PST, PDT,
// AST, ADT, ET, CT, MT, PT) and European (WET, BST, CET, MET, EET and their
// summer forms) ones and the military letters as RFC 822 gives them; a time
// without a zone is UTC. False for anything else, an unknown zone, a day
// that does not exist or a year before 1970: an item is better undated than
// wrongly dated.
bool import_parse_date(std::string_view text, int64_t* seconds);

// Parses "YYYY-MM-DD" (a --since argument) as 00:00 UTC of that day.
bool import_parse_day(std::string_view text, int64_t* seconds);

// "2006-01-02 22:04 UTC".
std::string import_format_date(int64_t seconds);
