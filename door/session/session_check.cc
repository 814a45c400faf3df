// The kit's half of -CHECK: the start-up's decisions made as a session would
// make them (command line, drop file, line), reported line by line on
// standard output, with nothing opened, sent or written; and the words in
// which the report and the session log name a line.
#include "door/session/session_check.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "door/console/local_console.h"
#include "door/drop_files/drop_file.h"
#include "door/kit/kit.h"
#include "door/screen/display_file.h"
#include "door/screen/display_shape.h"
#include "door/screen/display_text.h"
#include "door/session/command_line.h"
#include "door/session/session_log.h"
#include "door/session/session_start.h"
#include "door/session/work_directory.h"
#include "os/fd.h"

namespace {

// Raised only by door_check_report. A single problem turns door_check_end's result and exit status
// into failure, so a condition that should merely be pointed out must be reported as a warning or
// a finding.
int problems = 0;
// Counted for the closing result line only; warnings leave the exit status at 0.
int warnings = 0;
// Grows alongside standard output, each line ending in a newline. keep_report relies on that
// newline to split the text into log events.
std::string report;  // every line printed, for a host's entry (below)

// Cuts the result at 1023 characters, since snprintf bounds the write and always ends the text.
// The arguments go through C varargs, so a std::string must be passed as c_str().
std::string format(const char* fmt, auto... args) {
  char text[1024];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// isatty gives 0 for a closed descriptor as well as for a non-terminal, so callers need no
// separate check that |fd| is open.
bool is_terminal(int fd) { return isatty(fd) == 1; }

// The first of standard input and output that is a terminal, or -1.
int terminal_on_stdio() {
  // Standard input is tried first, so when both are terminals the answer is 0. Callers that only
  // ask whether there is a terminal test for >= 0.
  if (is_terminal(STDIN_FILENO)) return STDIN_FILENO;
  if (is_terminal(STDOUT_FILENO)) return STDOUT_FILENO;
  return -1;
}

// A name for the user the door runs as.
std::string user_name() {
  // The effective user is the one whose rights decide file access, so this is the name a sysop
  // needs when a directory refuses the door.
  uid_t uid = geteuid();
  // getpwuid gives null for a uid without a passwd entry, as can happen in a container; the number
  // alone is then reported. The name is capped at 40 characters to keep the line short.
  if (passwd* entry = getpwuid(uid))
    return format("%.40s (uid %u)", entry->pw_name, unsigned(uid));
  return format("uid %u", unsigned(uid));
}

// Reports at most one problem: an unusable directory returns before the room is looked at, and too
// little room is only reported after the finding that files can be created.
void report_directory() {
  std::string directory = work_directory_current();
  door_check_report(door_check_finding, "directory", "%s", directory.c_str());
  std::string err;
  if (!work_directory_usable("", &err)) {
    door_check_report(door_check_problem, "directory",
                      "as %s the door cannot create its working files here "
                      "(%s): the start-up fails",
                      user_name().c_str(), err.c_str());
    return;
  }
  door_check_report(door_check_finding, "directory",
                    "as %s the door can create and remove its working files "
                    "here",
                    user_name().c_str());
  // The amount is judged only when it could be read. Without the first half of the condition, a
  // failed query would leave 0 here and be reported as a full disk.
  unsigned long long free_bytes = 0;
  if (work_directory_free_bytes("", &free_bytes) &&
      free_bytes < work_directory_room_needed)
    door_check_report(door_check_problem, "directory", "%s: the start-up fails",
                      work_directory_room_text(free_bytes).c_str());
}

// Takes the outcome already settled by door_check_session and tells four cases apart: a local
// session, no file with a fatal |failure|, no file but a session from the options alone, and a
// file that was read. Only the fatal case returns early, because caller, time and dialect lines
// would describe a session that cannot start.
void report_drop_file(const DoorControl& c, bool file_read,
                      const char* failure, const SessionStart& start) {
  if (c.force_local) {
    door_check_report(door_check_finding, "drop file",
                      "none read: a local session (-L)");
  } else if (!file_read && failure) {
    // The reason may be empty, and the brackets are printed only around a real one: with failure
    // "F" and why "W" the line reads "F (W)", with an empty why just "F".
    const char* why = drop_file_error();
    door_check_report(door_check_problem, "drop file", "%s%s%s%s", failure,
                      why[0] ? " (" : "", why, why[0] ? ")" : "");
    return;
  } else if (!file_read) {
    door_check_report(door_check_finding, "drop file",
                      "none usable (%s): the session comes from -B %u and -P "
                      "%d alone",
                      drop_file_error(), unsigned(c.baud_rate), int(c.port));
  } else {
    door_check_report(door_check_finding, "drop file", "%s (%s)",
                      session_drop_file_path().c_str(),
                      drop_file_kind(c.info_type));
    // Compares what -D asked for with what was read. A missing -D path does not stop the session
    // when another drop file was found, so without this check the report would look good while
    // describing the wrong caller.
    const std::string& given = kit.drop_file_path;
    struct stat info;
    if (!given.empty() && stat(given.c_str(), &info) != 0)
      door_check_report(door_check_problem, "drop file",
                        "-D %s does not exist, so the session reads %s "
                        "instead (another caller's, or an old one): give the "
                        "path the host writes",
                        given.c_str(), session_drop_file_path().c_str());
    if (drop_file_write_back_refusal()[0] != '\0')
      door_check_report(door_check_warning, "drop file", "%s",
                        drop_file_write_back_refusal());
  }
  // The name comes from outside the door, so it is passed through session_log_text before it is
  // printed; an empty result is shown as "(no name)" rather than as a gap before the comma.
  std::string name = session_log_text(c.user_name);
  door_check_report(door_check_finding, "caller", "%s, node %u, security %u",
                    name.empty() ? "(no name)" : name.c_str(),
                    unsigned(c.node), unsigned(c.security_level));
  // time_left is already the shortened value here and excess_time is what was taken off. With 60
  // left and 30 cut by a limit of 60, the line reads "60 minutes left (30 cut by -MAXTIME 60)".
  if (start.excess_time > 0)
    door_check_report(door_check_finding, "time",
                      "%d minutes left (%d cut by -MAXTIME %u)",
                      int(c.time_left), int(start.excess_time),
                      unsigned(c.max_time));
  else
    door_check_report(door_check_finding, "time", "%d minutes left",
                      int(c.time_left));
  if (c.time_left <= 0)
    door_check_report(door_check_warning, "time",
                      "the caller has no time left: the session ends at once");
  if (drop_file_read_note()[0] != '\0')
    door_check_report(door_check_warning, "time", "%s", drop_file_read_note());
  // A day has 1440 minutes. With 3600 left and max_time 0 this warns; with a max_time from 1 to
  // 1440 the sysop has already set a sensible limit and nothing is said.
  if (c.time_left > 1440 && !(c.max_time >= 1 && c.max_time <= 1440))
    door_check_report(door_check_warning, "time",
                      "%d minutes is more than a day: hosts such as WWIV write "
                      "seconds there; give -MAXTIME with the minutes (WWIV's "
                      "%%T)",
                      int(c.time_left));
  door_check_report(door_check_finding, "dialect", "%s, a screen of %u lines",
                    session_dialect_name(c), unsigned(c.screen_length));
}

// Called for LineChoice::local only, which is reached in two ways: by -L, or by a drop file that
// names no line. The second way gets extra lines, since the person at the terminal may then be a
// caller and not the sysop.
void report_local_line(const DoorControl& c) {
  if (!c.force_local) {
    door_check_report(door_check_finding, "line",
                      "local: the drop file names no line (DOOR32.SYS line "
                      "type 0, DOOR.SYS COM0:), so the session is the "
                      "sysop's at this terminal");
    // The shell case is tested first, so one of the two lines is printed, never both. It counts as
    // a problem and fails the check, whereas the same setup without -ALLOWSHELL only warns. With
    // no terminal on standard input or output neither applies.
    if (terminal_on_stdio() >= 0 && c.allow_shell)
      door_check_report(door_check_problem, "line",
                        "a host that runs doors on a pty writes a local drop "
                        "file for a caller on that pty, and with -ALLOWSHELL "
                        "the caller's ESC j would start a shell as this user: "
                        "give -HANDLE 0 and leave out -ALLOWSHELL");
    else if (terminal_on_stdio() >= 0)
      door_check_report(door_check_warning, "line",
                        "a host that runs doors on a pty writes a local drop "
                        "file for a caller on that pty, who would then hold "
                        "the sysop's keys (more or less time, the keyboard, "
                        "hang-up): give -HANDLE 0 there");
  } else {
    door_check_report(door_check_finding, "line",
                      "local: the sysop at this terminal (-L)");
  }
  // A local session needs standard input to be a terminal and its type to be known. The order
  // matters for the message: TERM is only worth naming once there is a terminal at all.
  if (!is_terminal(STDIN_FILENO)) {
    door_check_report(door_check_problem, "line", "%s",
                      session_message_no_terminal);
  } else if (!console_terminal_known()) {
    // getenv gives null when TERM is unset, and printing null with %s is undefined, so an empty
    // name is shown instead.
    const char* term = std::getenv("TERM");
    door_check_report(door_check_problem, "line",
                      "%s (TERM \"%s\" is not known to terminfo)",
                      session_message_no_terminal, term ? term : "");
  }
  // The report piped to a pager or a file: the session would have this
  // terminal on standard output too; the pipe is -CHECK's own.
  if (is_terminal(STDIN_FILENO) && !is_terminal(STDOUT_FILENO))
    door_check_report(door_check_finding, "line",
                      "standard output is %s here, not the terminal: checked "
                      "as the session would run, on the terminal of standard "
                      "input",
                      session_describe_fd(STDOUT_FILENO).c_str());
}

// Follows the same session_line_choice that session_line_description uses, so the report and the
// description agree on the line. Each case returns by itself, and the switch has no default, which
// lets a compiler point out a LineChoice added later without a case here.
void report_line(const DoorControl& c) {
  LineChoice choice = session_line_choice(c);
  switch (choice) {
    case LineChoice::local:
      report_local_line(c);
      return;
    case LineChoice::inherited: {
      int fd = int(session_line_handle(c));
      struct stat info;
      // A descriptor that is not open is a finding and not a problem, so a check run from a shell
      // can still end with "a caller could be served".
      if (fstat(fd, &info) != 0) {
        // Run from the sysop's shell, the host's descriptor is not there:
        // the host hands it to the door with each caller.
        door_check_report(door_check_finding, "line",
                          "descriptor %d (%s): not open here; the host hands "
                          "the caller's socket over when it starts the door",
                          fd, c.handle_given ? "-HANDLE" : "DOOR32.SYS line 2");
        return;
      }
      door_check_report(door_check_finding, "line", "%s%s",
                        session_line_description(c).c_str(),
                        c.handle_given ? " (-HANDLE)" : " (DOOR32.SYS line 2)");
      // These comparisons depend on the exact words session_describe_fd returns. Rewording "a
      // file" there would silently switch off this check and the one for standard input and output
      // below.
      std::string what = session_describe_fd(fd);
      if (what == "/dev/null" || what == "a file" || what == "a directory")
        door_check_report(door_check_problem, "line",
                          "descriptor %d is %s: no caller is there, and the "
                          "session ends at once (carrier lost); name the "
                          "caller's socket or pty",
                          fd, what.c_str());
      return;
    }
    case LineChoice::stdio:
      // F_GETFD fails only when the descriptor is closed, and it changes nothing. Both ends are
      // needed, because input arrives on one and output leaves on the other.
      if (fcntl(STDIN_FILENO, F_GETFD) < 0 ||
          fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        door_check_report(door_check_problem, "line", "%s",
                          session_line_failure_reason(c, choice).c_str());
        return;
      }
      door_check_report(door_check_finding, "line", "%s (-HANDLE 0)",
                        session_line_description(c).c_str());
      // The same finding weighs differently by direction: a file or /dev/null on standard input is
      // a problem and fails the check, on standard output it is a warning. Output is often
      // redirected just to keep the report, as in a run with "> check.txt".
      for (int fd : {STDIN_FILENO, STDOUT_FILENO}) {
        std::string what = session_describe_fd(fd);
        if (what == "/dev/null" || what == "a file" || what == "a directory")
          door_check_report(
              fd == STDIN_FILENO ? door_check_problem : door_check_warning,
              "line",
              "standard %s is %s: no caller is there (a host "
              "that hands its doors a socket names it with "
              "-HANDLE n)",
              fd == STDIN_FILENO ? "input" : "output", what.c_str());
      }
      return;
    case LineChoice::serial: {
      // Whether a terminal is present on either side is part of this decision, so both answers are
      // passed in. When it refuses the port, the device is not looked at, as the session would not
      // use it.
      if (session_port_only_from_drop_file(c, is_terminal(STDIN_FILENO),
                                           is_terminal(STDOUT_FILENO))) {
        int fd = terminal_on_stdio();
        door_check_report(door_check_problem, "line", "%s (standard %s is %s)",
                          session_port_only_from_drop_file_reason(c).c_str(),
                          fd == STDIN_FILENO ? "input" : "output",
                          session_describe_fd(fd).c_str());
        return;
      }
      door_check_report(door_check_finding, "line",
                        "%s (-CHECK does not open it)",
                        session_line_description(c).c_str());
      // The port counts from 0, so port 0 is /dev/ttyS0, which the description calls COM1. stat
      // examines the device node without opening it, as opening a serial port can change its modem
      // lines.
      std::string device = format("/dev/ttyS%d", int(c.port));
      struct stat info;
      if (stat(device.c_str(), &info) != 0 || !S_ISCHR(info.st_mode))
        door_check_report(door_check_problem, "line", "%s: %s",
                          device.c_str(),
                          errno == ENOENT ? "no such device"
                                          : "not a serial device");
      return;
    }
    // Both mean that no line can be had from the options and the drop file; the wording for either
    // comes from session_line_failure_reason, which is given the choice.
    case LineChoice::bad_handle:
    case LineChoice::bad_port:
      door_check_report(door_check_problem, "line", "%s",
                        session_line_failure_reason(c, choice).c_str());
      return;
  }
}

// Sets what was asked for beside what the caller will get: c.charset holds the request, while
// session_charset_name also takes the terminal type into account.
void report_terminal_settings(const DoorControl& c) {
  bool utf8_asked = c.charset == charset_utf8;
  if (!command_line_unknown_charset().empty())
    door_check_report(door_check_warning, "charset",
                      "-CHARSET %s is no character set the door knows: "
                      "callers get code page 437 (give cp437, utf-8 or "
                      "us-ascii)",
                      command_line_unknown_charset().c_str());
  bool ascii_asked = c.charset == charset_ascii;
  door_check_report(door_check_finding, "charset", "%s%s",
                    session_charset_name(c),
                    utf8_asked    ? " (-CHARSET utf-8)"
                    : ascii_asked ? " (-CHARSET: 7-bit, every character "
                                    "beyond ASCII as its ASCII stand-in)"
                                  : " (code page 437)");
  // With -CHARSET utf-8 and a RIP caller, session_charset_name answers "cp437" although utf8_asked
  // is true, and the warning follows. An ANSI caller gets "utf-8" and no warning.
  if ((utf8_asked || ascii_asked) &&
      std::strcmp(session_charset_name(c), "cp437") == 0)
    door_check_report(door_check_warning, "charset",
                      "-CHARSET %s, but this caller's %s terminal keeps "
                      "code page 437",
                      utf8_asked ? "utf-8" : "us-ascii",
                      session_dialect_name(c));
  door_check_report(door_check_finding, "telnet", "%s",
                    c.telnet ? "-TELNET: telnet commands are removed from "
                               "the caller's input, 0xFF is sent doubled"
                             : "off: the line carries the caller's bytes as "
                               "they are");
  // Worked out again here because the telnet warning depends on what the line is: it applies if
  // either standard descriptor or the inherited one is a terminal. Serial and local lines never
  // count.
  LineChoice choice = session_line_choice(c);
  bool terminal_line =
      (choice == LineChoice::stdio && terminal_on_stdio() >= 0) ||
      (choice == LineChoice::inherited &&
       is_terminal(int(session_line_handle(c))));
  if (c.telnet && terminal_line)
    door_check_report(door_check_warning, "telnet",
                      "-TELNET on a terminal line: a host that runs doors on "
                      "a pty handles telnet itself, and its callers would "
                      "see 0xFF bytes doubled");
}

void report_log() {
  const char* path = command_line_log_path();
  // An empty path means no log was asked for, so the topic is left out of the report altogether.
  if (path[0] == '\0') return;
  struct stat info;
  bool exists = stat(path, &info) == 0;
  std::string directory = path;
  // Finds the directory in which a missing log would be created: "door.log" gives ".", "/door.log"
  // gives "/", and "/var/log/door.log" gives "/var/log". The case of slash 0 is needed because
  // substr(0, 0) would yield an empty path.
  std::size_t slash = directory.rfind('/');
  directory = slash == std::string::npos ? "."
              : slash == 0               ? "/"
                                         : directory.substr(0, slash);
  // As the user the door runs as, without opening the log.
  int ok = exists ? faccessat(AT_FDCWD, path, W_OK, AT_EACCESS)
                  : faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK,
                              AT_EACCESS);
  // |info| is filled only when stat succeeded, so the file type must be tested after |exists|. A
  // directory or device under the log's name fails here even if it is writable.
  if (ok == 0 && (!exists || S_ISREG(info.st_mode))) {
    door_check_report(door_check_finding, "log", "%s: %s", path,
                      exists ? "sessions append to it"
                             : "sessions create it and append to it");
    return;
  }
  // errno still belongs to faccessat here; a call placed between the two could replace the reason
  // that is printed.
  const char* why = ok != 0 ? std::strerror(errno) : "not a regular file";
  door_check_report(door_check_warning, "log",
                    "%s cannot be opened for appending (%s): sessions run "
                    "without a log",
                    path, why);
}

// A row is one kind of caller: the name goes into the report, and the flags are handed to
// display_file_choose as they would be for such a caller.
struct TerminalType {
  const char* name;
  bool rip, avatar, ansi;  // as the drop files set the flags
};
// RIP and AVATAR callers also have ANSI set. The order of the rows is the order in which the types
// are listed in the report.
constexpr TerminalType terminal_types[] = {
    {"RIP", true, false, true},
    {"AVATAR", false, true, true},
    {"ANSI", false, false, true},
    {"plain-ASCII", false, false, false},
};
// Written in capitals, but door_check_case_clash compares without regard to case, so "welcome.ans"
// is matched by ".ANS" as well.
constexpr const char* display_extensions[] = {".RIP", ".AVT", ".ANS", ".ASC"};

// Warnings for art that will not look as drawn: drawn over what the BBS
// left, wrapped, or interrupted by the page pause.
void report_display_shape(const std::string& path) {
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  // Stays silent on a file that cannot be opened; report_display_file has by then printed its line
  // for the file.
  if (!file) return;
  std::string bytes;
  char buffer[8192];
  std::size_t n;
  // Reads the whole file in binary form, piece by piece, because display_shape needs all the bytes
  // at once. The loop ends on end of file and on a read error alike, so a partial read is judged
  // as far as it goes.
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, n);
  const DisplayShape shape = display_shape(bytes, display_kind_of(path));
  if (!shape.starts_clear)
    door_check_report(door_check_warning, "display",
                      "%s neither clears the screen nor moves the cursor "
                      "home before it draws: it is drawn over what the BBS "
                      "left on the screen",
                      path.c_str());
  if (shape.columns > 80)
    door_check_report(door_check_warning, "display",
                      "%s is %d columns wide: the caller's terminal wraps "
                      "what passes column 80",
                      path.c_str(), shape.columns);
  const DoorControl& c = door_control;
  // The limit itself already triggers the pause: if it were 22, a file with 22 line ends would
  // warn and say "after 21 lines", while one with 21 would pass. The screen size and page_pausing
  // come from the global door_control, so they are the values in force when the display file is
  // checked.
  const int before_pause = display_lines_before_pause(c.screen_length);
  if (c.page_pausing && shape.line_ends >= before_pause)
    door_check_report(door_check_warning, "display",
                      "%s has %d line ends: for a caller with a %d-line "
                      "screen the pause prompt \"Continue? [Y/n/=]\" "
                      "interrupts it after %d lines",
                      path.c_str(), shape.line_ends,
                      c.screen_length >= 3 ? int(c.screen_length) : 23,
                      before_pause - 1);
}

// One line for display file |path|, which |callers| get.
void report_display_file(const std::string& path, const std::string& callers) {
  struct stat info;
  // A file that vanishes between being chosen and being examined is listed with 0 bytes; the line
  // is still printed, with the reason it is unreadable.
  long long size = stat(path.c_str(), &info) == 0 ? info.st_size : 0;
  DisplayEncoding encoding;
  std::string err;
  std::string held = display_file_encoding(path, &encoding, &err)
                         ? display_encoding_name(encoding)
                         : "unreadable: " + err;
  door_check_report(door_check_finding, "display",
                    "%s: %s callers, %lld bytes, %s", path.c_str(),
                    callers.c_str(), size, held.c_str());
  report_display_shape(path);
}

// Files beside each other whose names are |name| + an extension in another
// case: which of them the door shows.
void report_display_spellings(const std::string& name) {
  // The prefix keeps its trailing slash, since door_check_case_clash joins directory and name
  // without adding one: "art/welcome" splits into "art/" and "welcome", and a bare "welcome" into
  // "" and "welcome".
  std::size_t slash = name.rfind('/');
  std::string prefix =
      slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string stem = slash == std::string::npos ? name : name.substr(slash + 1);
  for (const char* extension : display_extensions) {
    std::string wanted = stem + extension;
    std::string choice = "the door shows " + display_file_find(prefix + wanted);
    door_check_case_clash(prefix.c_str(), wanted.c_str(), choice.c_str());
  }
}

// Whether -CHECK runs inside a host's door entry rather than at a sysop's
// shell: its standard output is then the caller's line or nowhere (ENiGMA½
// and WWIV wipe or cut what a door prints; Synchronet's socket entries give
// /dev/null). A pty counts when the door leads its session, as a host's
// forkpty makes it (a shell keeps the session itself).
bool inside_host_entry(const DoorControl& c) {
  std::string out = session_describe_fd(STDOUT_FILENO);
  if (out == "/dev/null" || out == "a socket") return true;
  // Equal device and inode numbers mean that standard output and the caller's descriptor are the
  // same object, even under different descriptor numbers. If the inherited descriptor is not open,
  // the decision falls through to the terminal test below.
  if (session_line_choice(c) == LineChoice::inherited) {
    struct stat a, b;
    int fd = int(session_line_handle(c));
    if (fstat(fd, &a) == 0 && fstat(STDOUT_FILENO, &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino)
      return true;
  }
  // getsid(0) equals the process id only for a session leader. A local session by -L is left out,
  // so a sysop's own run does not leave a report behind.
  return !c.force_local && is_terminal(STDOUT_FILENO) && getsid(0) == getpid();
}

// The report for the sysop where a host's entry leaves it: the -LOG (one
// event a line), else gazette-check.txt in the door's directory (replaced,
// never through a link).
void keep_report(const DoorControl& c) {
  // Run from a shell, the report has already reached the sysop on standard output, so nothing
  // further is kept.
  if (!inside_host_entry(c)) return;
  if (command_line_log_path()[0] != '\0') {
    session_log_open();
    std::size_t start = 0;
    // Cuts the report at its newlines. For "directory: /x\nlog: /y\n" the first newline is at 13,
    // so the next event starts at 14 and ends at 21; the search from 22 finds nothing and the loop
    // stops.
    for (std::size_t end; (end = report.find('\n', start)) != std::string::npos;
         start = end + 1)
      session_log_event("check: " + report.substr(start, end - start));
    return;
  }
  // A relative name, so the file lands in the current directory. O_NOFOLLOW makes the open fail if
  // the name is a symbolic link, and O_TRUNC removes the previous run's text. A failed open is
  // passed over, and the exit status stays as the check decided.
  UniqueFd fd(open(
      check_report_name,
      O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
  if (fd.get() >= 0) (void)os_write_all(fd.get(), report);
}

}  // namespace

// |directory| is either empty or ends in a slash, because it is put directly in front of each
// entry's name. An empty one is opened as "." while the reported paths stay bare.
void door_check_case_clash(const char* directory, const char* name,
                           const char* choice) {
  std::vector<std::string> names;
  if (UniqueDir dir{opendir(*directory ? directory : ".")}) {
    while (dirent* entry = readdir(dir.get())) {
      struct stat info;
      std::string path = directory + std::string(entry->d_name);
      // The name is compared first, so stat runs only on entries that match. Directories with a
      // matching name do not count, but a link to a regular file does, as stat follows links.
      if (strcasecmp(entry->d_name, name) == 0 &&
          stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        names.push_back(path);
    }
  }
  // A single match is the normal case and no clash. The names are then sorted because readdir
  // promises no order, and the same directory should give the same report.
  if (names.size() < 2) return;
  std::sort(names.begin(), names.end());
  std::string list;
  // Joins the names as a sentence would: two become "A and B", three become "A, B and C". For
  // three, n = 1 takes ", " and n = 2, being the last, takes " and ".
  for (std::size_t n = 0; n < names.size(); ++n)
    list += (n == 0 ? "" : n + 1 == names.size() ? " and " : ", ") + names[n];
  door_check_report(door_check_warning, "names", "%s differ only in case: %s",
                    list.c_str(), choice);
}

// Asks for each terminal type which file it would get, then groups the types by file, so a file
// shared by several types is read and reported once. A null |name| is skipped without a line.
void door_check_display_file(const char* name, const char* what) {
  if (!name) return;
  // File -> the terminal types that get it, in the order of the table.
  std::vector<std::pair<std::string, std::string>> files;
  std::string nobody;
  for (const TerminalType& type : terminal_types) {
    DisplayChoice choice;
    if (!display_file_choose(name, type.rip, type.avatar, type.ansi,
                             &choice)) {
      nobody += nobody.empty() ? type.name : std::string(", ") + type.name;
      continue;
    }
    // A linear search keeps the files in the order they were first chosen, which a map would not.
    // If AVATAR and ANSI callers both get X.ANS, it has one entry with "AVATAR, ANSI".
    auto it = files.begin();
    while (it != files.end() && it->first != choice.path) ++it;
    if (it == files.end())
      files.emplace_back(choice.path, type.name);
    else
      it->second += std::string(", ") + type.name;
  }
  for (const auto& [path, callers] : files) report_display_file(path, callers);
  // Having no file at all gets its own wording, since |nobody| would otherwise list all four
  // types. If some types are served, only the others are named.
  if (files.empty())
    door_check_report(door_check_warning, "display",
                      "%s: no %s.ANS, .AVT, .ASC or .RIP: callers see no %s",
                      name, name, what);
  else if (!nobody.empty())
    door_check_report(door_check_warning, "display",
                      "%s: no file for %s callers: they see no %s", name,
                      nobody.c_str(), what);
  report_display_spellings(name);
}

// The words returned are compared literally by report_line and inside_host_entry, so they act as
// values and not just as text. Descriptors are examined with fstat, which neither reads from them
// nor alters them.
std::string session_describe_fd(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0) return "not open";
  if (S_ISSOCK(info.st_mode)) return "a socket";
  if (S_ISFIFO(info.st_mode)) return "a pipe";
  if (S_ISREG(info.st_mode)) return "a file";
  if (S_ISCHR(info.st_mode)) {
    if (is_terminal(fd)) {
      char name[256];
      // ttyname_r returns an error number and not -1, so anything but 0 is a failure; the
      // descriptor is still a terminal then, only without a name to show.
      if (ttyname_r(fd, name, sizeof name) != 0) return "a terminal";
      bool pty = std::strncmp(name, "/dev/pts/", 9) == 0 ||
                 std::strcmp(name, "/dev/ptmx") == 0;
      return format("%s (%s)", pty ? "a pty" : "a tty", name);
    }
    // Compares device numbers and not names, so the null device is recognized whichever path it
    // was opened through.
    struct stat null_device;
    if (stat("/dev/null", &null_device) == 0 &&
        null_device.st_rdev == info.st_rdev)
      return "/dev/null";
    return "a character device";
  }
  if (S_ISDIR(info.st_mode)) return "a directory";
  return "something else";
}

// Drops the leading article so that the kind can open a phrase: "a socket" on 5 becomes "socket on
// descriptor 5". Answers without an article, such as "not open", are left whole.
std::string session_line_description(const DoorControl& control) {
  switch (session_line_choice(control)) {
    case LineChoice::local:
      return "local";
    case LineChoice::inherited: {
      int fd = int(session_line_handle(control));
      std::string what = session_describe_fd(fd);
      if (what.starts_with("a ")) what.erase(0, 2);
      return format("%s on descriptor %d", what.c_str(), fd);
    }
    case LineChoice::stdio: {
      std::string in = session_describe_fd(STDIN_FILENO);
      std::string out = session_describe_fd(STDOUT_FILENO);
      if (in.starts_with("a ")) in.erase(0, 2);
      if (out.starts_with("a ")) out.erase(0, 2);
      // Compares the descriptions, not the descriptors: a pty on both sides is named once, and a
      // pipe in with a file out gets the longer form.
      if (in == out) return in + " on standard input/output";
      return in + " on standard input, " + out + " on standard output";
    }
    case LineChoice::serial:
      return format("serial port /dev/ttyS%d (COM%d) at %u bit/s",
                    int(control.port), int(control.port) + 1,
                    unsigned(control.baud_rate));
    case LineChoice::bad_handle:
      return "no usable descriptor";
    case LineChoice::bad_port:
      return "no serial device";
  }
  // Reached only if the choice holds a value outside the enumerators; without it the function
  // would then end with no return value.
  return "unknown";
}

// Makes a relative path absolute for the report: "./DOOR32.SYS" read in /bbs/node1 becomes
// "/bbs/node1/DOOR32.SYS". An empty path stays empty, and if the current directory is given as "."
// the path is returned unchanged.
std::string session_drop_file_path() {
  std::string path = drop_file_read_path();
  if (path.empty() || path[0] == '/') return path;
  std::string directory = os_current_directory();
  if (directory == ".") return path;
  if (path.starts_with("./")) path.erase(0, 2);
  return directory + "/" + path;
}

// The order decides: a RIP or AVATAR caller may have ansi set too, so testing ansi first would
// report such callers as plain ANSI.
const char* session_dialect_name(const DoorControl& control) {
  if (control.rip) return "RIP (with ANSI)";
  if (control.avatar) return "AVATAR";
  if (control.ansi) return "ANSI";
  return "plain ASCII";
}

// The terminal type is tested before the request, because AVATAR and RIP callers keep code page
// 437 whatever -CHARSET says.
const char* session_charset_name(const DoorControl& control) {
  if (control.avatar || control.rip) return "cp437";
  if (control.charset == charset_utf8) return "utf-8";
  if (control.charset == charset_ascii) return "us-ascii";
  return "cp437";
}

// Every finding, warning and problem goes through here, which keeps the counters, standard output
// and the kept report in step. Any level other than problem or warning is printed without a mark.
// Text from outside belongs behind "%s", since a percent sign in a path would otherwise be taken
// as a conversion.
void door_check_report(int level, const char* topic, const char* format, ...) {
  char text[1024];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  const char* mark = "";
  if (level == door_check_problem) {
    mark = "problem: ";
    ++problems;
  } else if (level == door_check_warning) {
    mark = "warning: ";
    ++warnings;
  }
  std::printf("%s: %s%s\n", topic, mark, text);
  report += std::string(topic) + ": " + mark + text + "\n";
}

// Makes the decisions in order and reports only afterwards: prepare, then the drop file, then
// settle, whose answer depends on whether a file was read. A null |failure| means that a session
// could start.
void door_check_session() {
  DoorControl& c = door_control;
  for (const std::string& option : command_line_unknown_options())
    door_check_report(door_check_warning, "options",
                      "%s is no option the door knows: it is ignored",
                      option.c_str());
  SessionStart start;
  session_start_prepare(c, std::getenv("TASK"), start);
  // Stays false for a local session, which reads no drop file; report_drop_file tests force_local
  // first and so does not mistake this for a missing file.
  bool file_read = false;
  if (!c.force_local) file_read = read_door_information();
  const char* failure = session_start_settle(c, file_read, start);
  report_drop_file(c, file_read, failure, start);
  if (!failure) {  // without a session there is no line to speak of
    report_line(c);
    report_terminal_settings(c);
  }
  // The log and the directory do not depend on the caller, so they are checked even when no
  // session could start, and one run shows those faults too.
  report_log();
  report_directory();
}

// Ends the process, so it must come after the other checks have reported. Two warnings and no
// problem give "a caller could be served; 2 warnings above" and exit status 0; one problem gives
// session_start_failure_exit.
void door_check_end() {
  char result[120];
  if (problems == 0) {
    if (warnings == 0)
      std::snprintf(result, sizeof result, "result: a caller could be served");
    else
      std::snprintf(result, sizeof result,
                    "result: a caller could be served; %d warning%s above",
                    warnings, warnings == 1 ? "" : "s");
  } else {
    std::snprintf(result, sizeof result,
                  "result: no caller could be served: %d problem%s above",
                  problems, problems == 1 ? "" : "s");
  }
  std::printf("%s\n", result);
  std::fflush(stdout);
  // The result is added before keep_report runs, as otherwise the log or the kept file would lack
  // its last and most important line.
  report += std::string(result) + "\n";
  keep_report(door_control);
  std::exit(problems == 0 ? 0 : session_start_failure_exit);
}
