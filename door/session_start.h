// The start-up's decisions as pure functions of door_control, the
// environment and whether a drop file was read: node, defaults, local
// sessions, the -MAXTIME cut, the rate and port overrides and which line to
// open. door_init runs them around the drop-file reader and the line.
#pragma once

#include <cstdint>

#include "door/door.h"
#include "door/line.h"

// The start-up failure texts, printed as "%s: %s\n" with program_name.
extern const char* const session_message_no_memory;
extern const char* const session_message_no_drop_file;
extern const char* const session_message_unknown_address;
extern const char* const session_message_no_uart;
extern const char* const session_message_refused;
extern const char* const session_message_no_method;
extern const char* const session_message_no_terminal;
// The second line, printed when the command line was parsed.
extern const char* const session_message_help_hint;

// What the start-up keeps for the exit.
struct SessionStart {
  uint32_t rate_override = 0;     // a non-zero -B
  int16_t port_override = 0;      // a non-zero -P
  uint32_t command_line_rate = 0; // -B and -P as given, for a session set
  int16_t command_line_port = 0;  // up from the command line alone
  int16_t time_left_read = 0;     // after the drop file, before -MAXTIME
  int16_t excess_time = 0;        // minutes cut by -MAXTIME, added back
  uint32_t file_rate = 0;         // the drop file's rate, written back
};

// Before the drop file is read: remembers the overrides, takes the node from
// |task| ($TASK, or null when unset; node 0 becomes 1 only without it), sets
// the defaults, and sets up a forced local session (-L).
void session_start_prepare(DoorControl& control, const char* task,
                           SessionStart& start);

// After the drop file (|file_read| is read_door_information's result; not
// looked at for a forced local session): the no-file rule, the -MAXTIME cut,
// the sysop and local user names, the rate override, the port override of a
// remote session and a local session's silent flag. Returns null, or the
// start-up failure message when the session cannot go on.
const char* session_start_settle(DoorControl& control, bool file_read,
                                 SessionStart& start);

// How a remote session reaches its caller.
enum class LineChoice {
  local,       // baud_rate 0: no line
  inherited,   // -HANDLE n, n > 0: descriptor n
  stdio,       // -HANDLE 0: standard input and output
  serial,      // /dev/ttyS<port>
  bad_handle,  // a negative -HANDLE: nothing to open
  bad_port,    // a negative port: no such serial port
};
LineChoice session_line_choice(const DoorControl& control);

// The start-up message for a serial line that would not open (null for
// LineError::none).
const char* session_line_error_message(LineError error);
