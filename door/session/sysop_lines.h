// Lines for the sysop (start-up failures' reasons, notes at exit, the log's
// own troubles): standard error, unless standard error is the caller's line,
// where they would reach the caller's screen.
#pragma once

#include <string_view>

// True when standard error is the caller's line: a socket, or the very
// descriptor the session's line (-HANDLE n, or standard input/output for
// -HANDLE 0) is on. Looks at door_control's line choice and fstat only.
// The answer is taken once sysop_lines_settle has run.
bool sysop_stderr_is_callers_line();
// Fixes sysop_stderr_is_callers_line's answer for the rest of the session:
// the start-up calls it once the line is open (the exit changes the fields
// the answer is worked out from).
void sysop_lines_settle();

// Where a line goes besides standard error, and where it goes instead when
// standard error is the caller's line.
enum class SysopLog {
  instead,  // -LOG (syslog without one) only in place of standard error
  also,     // -LOG as well as standard error
  already,  // the caller put it in -LOG already: syslog only without one
  broken,   // the -LOG itself is the trouble: syslog in place of stderr
};

// Says |text| (no program name, no line end) to the sysop: "Gazette: |text|"
// on standard error (and in -LOG as |log| says). When standard error is the
// caller's line the text goes to the -LOG only, or without a log to
// syslog(3) with the ident "gazette": the caller sees none of it.
void sysop_say(std::string_view text, SysopLog log = SysopLog::instead);
// As sysop_say, but |text| goes to standard error as it is, without the
// program's name (a text whose wording is fixed).
void sysop_say_verbatim(std::string_view text,
                        SysopLog log = SysopLog::instead);
