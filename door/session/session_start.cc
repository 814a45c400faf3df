// Start-up decisions: node, defaults, local sessions, time cut, overrides and
// the choice of line. No I/O here; door_init in session.cc does that.
#include "door/session/session_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/drop_files/drop_file.h"

// Settles a session in two passes over one DoorControl, with a SessionStart carrying values from
// the first pass to the second. session_start_prepare saves the command line's rate and port
// before the drop file can replace them in the same fields; session_start_settle then weighs both
// sources. From there on baud_rate decides between local and remote, zero meaning that there is no
// line. The functions after these two only read the settled fields, to choose the line and to word
// what the sysop is told about it.
const char* const session_message_no_memory =
    "Insufficient memory available to start up program.";
const char* const session_message_no_drop_file =
    "Unable to read door information (drop) file.";
const char* const session_message_unknown_address =
    "Serial port address is unknown, cannot continue.";
const char* const session_message_no_uart =
    "No UART at specified port address, cannot continue.\n";
const char* const session_message_refused =
    "Unable to access serial port, cannot continue.\n";
const char* const session_message_no_method =
    "No method of accessing serial port, cannot continue.\n";
const char* const session_message_no_terminal =
    "Local mode needs a terminal on standard input and output.";
const char* const session_message_no_work_files =
    "Unable to create working files, cannot continue.";
const char* const session_message_help_hint =
    "Use the -HELP command line option for help, or -LOCAL for local mode.\n";

namespace {

// Copies |from| into the array |to|, cut to fit and always terminated.
template <std::size_t n>
void copy_field(char (&to)[n], const char* from) {
  // The bound n - 1 keeps one byte for the terminator: a text of 10 characters into an array of 8
  // keeps 7.
  std::size_t length = strnlen(from, n - 1);
  std::memmove(to, from, length);
  to[length] = '\0';
}

// Leading blanks, an optional sign and digits; anything else reads as 0.
long read_decimal(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  // The sign has to be noted before the next line steps over it.
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;  // no overflow on long input
  }
  return negative ? -value : value;
}

}  // namespace

// Must run before the drop file is read, while baud_rate and port still hold the command line's
// values. The defaults set here are then in place for the reader to replace.
void session_start_prepare(DoorControl& control, const char* task,
                           SessionStart& start) {
  start = SessionStart{};
  start.command_line_rate = control.baud_rate;
  start.command_line_port = control.port;
  // Zero stands for "no override" in both fields, so a rate or port given as 0 leaves the drop
  // file's value in force.
  if (control.baud_rate != 0) start.rate_override = control.baud_rate;
  if (control.port != 0) start.port_override = control.port;

  if (task != nullptr) {
    // A set task wins over the node already in control, even when it does not start with a number:
    // "12" gives node 12, "abc" gives node 0, and that 0 stays.
    control.node = static_cast<uint16_t>(read_decimal(task));
  } else if (control.node == 0) {
    control.node = 1;
  }

  control.avatar = 0;
  control.rip = 0;
  control.screen_length = 23;
  control.page_pausing = 1;

  if (control.force_local) {
    control.info_type = info_none;
    control.baud_rate = 0;
    // With a command line in use, ansi and time_left keep the values they already have; these
    // defaults serve only a local session started without one.
    if (!control.command_line_used) {
      control.ansi = 1;
      control.time_left = 60;
    }
    copy_field(control.user_location,
               control.bbs_name[0] ? control.bbs_name : door_unknown_location);
  }
}

const char* session_start_settle(DoorControl& control, bool file_read,
                                 SessionStart& start) {
  if (!control.force_local && !file_read) {
    control.info_type = info_none;
    // Both low bits must be set for a session without a drop file; one alone still fails. Bit 2
    // marks -P, the same bit session_port_only_from_drop_file tests.
    if ((control.command_line_given & 3) != 3)
      return session_message_no_drop_file;
    // The command line alone sets up the session: whatever a file that
    // failed half-way had put in the line fields is not used.
    control.baud_rate = start.command_line_rate;
    control.port = start.command_line_port;
  }

  // Taken before the cut below, so it holds the uncut time.
  start.time_left_read = control.time_left;
  // A max_time outside 1 to 1440 cuts nothing. With 90 minutes left and a max_time of 60,
  // excess_time becomes 30 and time_left 60.
  if (control.max_time >= 1 && control.max_time <= 1440 &&
      control.time_left > control.max_time) {
    start.excess_time =
        static_cast<int16_t>(control.time_left - control.max_time);
    control.time_left = static_cast<int16_t>(control.max_time);
  }

  if (control.sysop_name[0] == '\0') copy_field(control.sysop_name, "Sysop");
  // Comes after the sysop's name has its default, so a nameless local user is never left with an
  // empty name.
  if (control.force_local && control.user_name[0] == '\0')
    copy_field(control.user_name, control.sysop_name);

  // Saved ahead of the two changes below, which would otherwise hide the file's own rate.
  start.file_rate = control.baud_rate;
  // -HANDLE names the caller's line, whatever the drop file says of it (a
  // local DOOR32.SYS, DOOR.SYS "COM0:"): the session is remote on that
  // descriptor. The write-back keeps the file's own rate.
  if (control.handle_given && !control.force_local && control.baud_rate == 0)
    control.baud_rate = drop_file_descriptor_rate;
  // The test for a non-zero rate keeps -B from turning a local session into a remote one. Coming
  // after the -HANDLE step, it also applies to a descriptor: file rate 0 with -HANDLE and -B 9600
  // ends at 9600.
  if (start.rate_override != 0 && control.baud_rate != 0)
    control.baud_rate = start.rate_override;

  if (control.baud_rate != 0) {
    if (start.port_override != 0) control.port = start.port_override;
  } else {
    control.silent = 0;
  }
  return nullptr;
}

int32_t session_line_handle(const DoorControl& control) {
  return control.handle_given ? control.comm_handle : control.file_handle;
}

// The order of the tests is the precedence: a zero rate means local whatever handle or port is
// set, and a handle from either source hides the port. Call it after session_start_settle, which
// may still change the rate and the port.
LineChoice session_line_choice(const DoorControl& control) {
  if (control.baud_rate == 0) return LineChoice::local;
  if (control.handle_given || control.file_handle_given) {
    int32_t handle = session_line_handle(control);
    if (handle > 0) return LineChoice::inherited;
    if (handle == 0) return LineChoice::stdio;
    return LineChoice::bad_handle;
  }
  if (control.port < 0) return LineChoice::bad_port;
  return LineChoice::serial;
}

std::string session_line_failure_reason(const DoorControl& control,
                                        LineChoice choice) {
  char out[200] = "";
  constexpr std::size_t size = sizeof out;
  // Means something only in the descriptor cases below; the serial cases never print it.
  int32_t handle = session_line_handle(control);
  const char* hint =
      "; give the caller's line with -HANDLE n (0 for standard input/output)";
  switch (choice) {
    case LineChoice::local:
      std::snprintf(out, size, "no line is needed in a local session");
      break;
    case LineChoice::inherited:
    case LineChoice::bad_handle:
      if (control.handle_given) {
        std::snprintf(out, size, "-HANDLE %ld names no open descriptor",
                      long(handle));
      } else if (choice == LineChoice::bad_handle) {
        std::snprintf(out, size, "DOOR32.SYS line 2 names no usable handle%s",
                      hint);
      } else {
        std::snprintf(out, size,
                      "descriptor %ld named by DOOR32.SYS is not open%s",
                      long(handle), hint);
      }
      break;
    case LineChoice::stdio:
      std::snprintf(out, size, "standard input or output is not open");
      break;
    // Both cases share the text and split on the port's sign. Port 0 is reported as /dev/ttyS0
    // (COM1), since COM numbers start at 1.
    case LineChoice::serial:
    case LineChoice::bad_port:
      // A drop file naming COM1 under a host that hands doors a socket or a
      // pty is the usual cause: say so.
      if (control.port < 0) {
        std::snprintf(out, size, "port %d names no serial device%s",
                      int(control.port), hint);
      } else {
        std::snprintf(out, size,
                      "the serial device /dev/ttyS%d (COM%d) could not be "
                      "used%s",
                      int(control.port), int(control.port) + 1, hint);
      }
      break;
  }
  return out;
}

bool session_port_only_from_drop_file(const DoorControl& control,
                                      bool stdin_terminal,
                                      bool stdout_terminal) {
  if (session_line_choice(control) != LineChoice::serial) return false;
  // Bit 2 of command_line_given is set by -P, so a port the sysop asked for is opened even from a
  // terminal.
  if (control.command_line_given & 2) return false;  // -P said so
  // One terminal among the two is enough for the refusal.
  return stdin_terminal || stdout_terminal;
}

std::string session_port_only_from_drop_file_reason(
    const DoorControl& control) {
  // The port goes in as port + 1 for the COM name and unchanged for the device and for -P: port 0
  // reads COM1, /dev/ttyS0 and -P 0.
  char out[320];
  int port = control.port;
  std::snprintf(out, sizeof out,
                "the drop file names the serial port COM%d (/dev/ttyS%d), but "
                "standard input/output is a terminal: not opened. A host that "
                "runs the door on a pty needs -HANDLE 0; for a real serial "
                "line give -P %d",
                port + 1, port, port);
  return out;
}

std::string session_serial_opened_note(const DoorControl& control) {
  char out[160];
  std::snprintf(out, sizeof out,
                "the caller's line is the serial port /dev/ttyS%d (COM%d) at "
                "%lu bit/s",
                int(control.port), int(control.port) + 1,
                static_cast<unsigned long>(control.baud_rate));
  return out;
}

const char* session_line_error_message(LineError error) {
  switch (error) {
    // Null means success, so a caller must test for it before printing.
    case LineError::none: return nullptr;
    case LineError::no_memory: return session_message_no_memory;
    case LineError::unknown_address: return session_message_unknown_address;
    case LineError::no_uart: return session_message_no_uart;
    case LineError::refused: return session_message_refused;
    case LineError::no_method: return session_message_no_method;
  }
  // Reached only by a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new LineError is left out.
  return session_message_refused;
}
