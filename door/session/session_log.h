// The session log of -LOG FILE: one line per event (start, each article, each
// error window, the end), appended whole to a file that several nodes may
// share. A log that cannot be opened or written never stops a session.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// The -LOG argument as given; "" when the command line gave none.
// [command_line.cc]
const char* command_line_log_path();

// Opens the log named on the command line for appending (created when
// missing, mode 0644 less the umask) and takes the caller's name from
// door_control for every line to come. Nothing without -LOG. When it cannot be
// opened, one line on standard error names the file and the reason, and the
// session goes on without a log.
void session_log_open();

// True while a log is open.
bool session_log_active();

// Appends "YYYY-MM-DD HH:MM:SS node N NAME: |event|\n" (local time, the
// session's node and the caller's name as the log was opened) with one write on the append-mode descriptor,
// so lines from nodes sharing the log never interleave. |event| is UTF-8;
// control bytes in it become blanks. The first write that fails says so on
// standard error; the session goes on.
void session_log_event(std::string_view event);

// |text| in code page 437 (a caller's name, a headline) as UTF-8 for the log,
// control bytes as blanks.
std::string session_log_text(std::string_view cp437);

// The line for |event| as session_log_event writes it, at |when|, for node
// |node| and caller |name| (code page 437). [for tests]
std::string session_log_line(std::time_t when, int node, std::string_view name,
                             std::string_view event);
