// The start-up's decisions as pure functions of door_control, the
// environment and whether a drop file was read: node, defaults, local
// sessions, the -MAXTIME cut, the rate and port overrides and which line to
// open. door_init runs them around the drop-file reader and the line.
#pragma once

#include <cstdint>
#include <string>

#include "door/door.h"
#include "door/line/line.h"

// The start-up failure texts, printed as "%s: %s\n" with program_name.
extern const char* const session_message_no_memory;
extern const char* const session_message_no_drop_file;
extern const char* const session_message_unknown_address;
extern const char* const session_message_no_uart;
extern const char* const session_message_refused;
extern const char* const session_message_no_method;
extern const char* const session_message_no_terminal;
extern const char* const session_message_no_work_files;
// The second line, printed when the command line was parsed.
extern const char* const session_message_help_hint;

// The exit code of a start-up failure: no other end of the door uses it, so
// a BBS does not log a door that never started as a caller who quit.
constexpr int session_start_failure_exit = door_exit_no_start;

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
// the sysop and local user names, -HANDLE making the session remote whatever
// the file says of the line (only -L keeps it local), the rate override, the
// port override of a remote session and a local session's silent flag.
// Returns null, or the start-up failure message when the session cannot go
// on.
const char* session_start_settle(DoorControl& control, bool file_read,
                                 SessionStart& start);

// How a remote session reaches its caller. The descriptor is -HANDLE's
// when the command line gave one, else the one DOOR32.SYS names; only
// without either is the drop file's serial port opened.
enum class LineChoice {
  local,       // baud_rate 0: no line
  inherited,   // descriptor n > 0
  stdio,       // descriptor 0: standard input and output
  serial,      // /dev/ttyS<port>
  bad_handle,  // a negative descriptor (DOOR32.SYS -1): nothing to open
  bad_port,    // a negative port: no such serial port
};
LineChoice session_line_choice(const DoorControl& control);
// The descriptor an inherited line is on (see LineChoice).
int32_t session_line_handle(const DoorControl& control);

// The line on standard error (without its line end) that tells the sysop
// why the line |choice| names (session_line_choice's answer) could not be
// had.
std::string session_line_failure_reason(const DoorControl& control,
                                        LineChoice choice);

// A serial port that only the drop file names (no -P on the command line)
// while standard input or standard output is a terminal (|stdin_terminal|,
// |stdout_terminal|: isatty's answers): a host that runs its doors on a pty
// and writes a port it does not mean, such as ENiGMA's DOOR.SYS "COM1:".
// Opening that port would make the caller's pty the sysop's console, so the
// start-up refuses it. False for every other line.
bool session_port_only_from_drop_file(const DoorControl& control,
                                      bool stdin_terminal,
                                      bool stdout_terminal);
// The line on standard error for that refusal: which port the file named,
// and the options that say what was meant (-HANDLE 0 for a pty, -P n for a
// real serial line).
std::string session_port_only_from_drop_file_reason(const DoorControl& control);

// The line on standard error when a serial port was opened: which device,
// as which COM port, at what rate.
std::string session_serial_opened_note(const DoorControl& control);

// The start-up message for a serial line that would not open (null for
// LineError::none).
const char* session_line_error_message(LineError error);
