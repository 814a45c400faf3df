// Where a line for the sysop goes: standard error, the session log or syslog.
#include "door/session/sysop_lines.h"

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "door/door.h"
#include "door/session/session_log.h"
#include "door/session/session_start.h"

namespace {

// Device and inode together identify a file, so two descriptors opened separately on one terminal
// still match. A descriptor that fstat rejects matches nothing.
bool same_file(int a, int b) {
  struct stat sa, sb;
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int settled = -1;  // -1: worked out at each call; else the answer

// Standard error wins whenever it is not the caller's line, and then only `also` copies the text
// to the log. Otherwise an active log takes it, except that `already` stops there to avoid a
// second entry and `broken` passes the log by. What remains goes to syslog.
void say(std::string_view text, SysopLog log, bool prefixed) {
  if (text.empty()) return;
  if (!sysop_stderr_is_callers_line()) {
    if (prefixed) std::fprintf(stderr, "%s: ", door_control.program_name);
    std::fprintf(stderr, "%.*s\n", int(text.size()), text.data());
    std::fflush(stderr);
    if (log == SysopLog::also) session_log_event(text);
    return;
  }
  if (log == SysopLog::already && session_log_active()) return;
  if (log != SysopLog::broken && session_log_active()) {
    session_log_event(text);
    return;
  }
  openlog("gazette", LOG_PID, LOG_USER);
  // The precision bounds the text, since a string_view need not end in a null byte.
  syslog(LOG_NOTICE, "%.*s", int(text.size()), text.data());
  closelog();
}

}  // namespace

void sysop_lines_settle() {
  // Without this reset the call below would return an earlier settled answer.
  settled = -1;
  settled = sysop_stderr_is_callers_line() ? 1 : 0;
}

bool sysop_stderr_is_callers_line() {
  if (settled >= 0) return settled == 1;
  struct stat info;
  if (fstat(STDERR_FILENO, &info) != 0) return false;
  // A socket counts as the caller's line whatever the line choice.
  if (S_ISSOCK(info.st_mode)) return true;
  switch (session_line_choice(door_control)) {
    case LineChoice::stdio:
      return same_file(STDERR_FILENO, STDIN_FILENO) ||
             same_file(STDERR_FILENO, STDOUT_FILENO);
    case LineChoice::inherited:
      return same_file(STDERR_FILENO, int(session_line_handle(door_control)));
    default:
      return false;
  }
}

void sysop_say(std::string_view text, SysopLog log) { say(text, log, true); }

void sysop_say_verbatim(std::string_view text, SysopLog log) {
  say(text, log, false);
}
