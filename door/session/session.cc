// The door kit's session: start-up (drop file, line, local screen), the exit
// with its write-back and hang-up, the end-of-program handler, the signals a
// BBS sends, and the kit's own ends on carrier loss, time and inactivity.
#include "door/session/session.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "door/console/local_console.h"
#include "door/console/status_line.h"
#include "door/drop_files/drop_file.h"
#include "door/input/input.h"
#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/session/command_line.h"
#include "door/session/session_check.h"
#include "door/session/session_log.h"
#include "door/session/session_start.h"
#include "door/session/session_timers.h"
#include "door/session/sysop_lines.h"
#include "door/session/work_directory.h"
#include "list/list.h"

namespace {

// The kit's texts to the caller, byte for byte as callers and BBS scripts
// have always seen them; "used up of your time" is the historic wording,
// kept on purpose.
constexpr const char* time_up_text =
    "\n\rSorry, you have used up of your time for this session.\n\r\n\r";
constexpr const char* inactive_text =
    "\n\rMaximum user inactivity time has elapsed, please call again.\n\r\n\r";
constexpr const char* inactivity_warning_text =
    "\n\rWARNING: Inactivity timeout in 10 seconds, press a key now to remain "
    "online.\n\r\n\r";
// The same warning as one line of a box of its own, for a caller whose
// screen shows the door's windows.
constexpr const char* inactivity_warning_line =
    "WARNING: Inactivity timeout in 10 seconds, press a key now to remain "
    "online.";
constexpr const char* time_warning_format =
    "\n\rWARNING: You only have %d minute(s) remaining for this session.\n\r"
    "\n\r";

// How long the exit waits for the caller's last bytes to leave, and for
// the carrier to go after a hang-up.
constexpr int drain_ms = 10'000;
constexpr int hang_up_ms = 5'000;

SessionStart start_values;
SessionTimers timers;
std::unique_ptr<Line> caller_line;
int64_t start_ms = 0;
int64_t clock_scale = 1;  // test builds may speed the session's clock up

bool initialising = false;    // door_init is running
bool in_exit_handler = false;  // door_exit runs as the end-of-program handler
bool in_tick = false;          // session_tick is running (its texts service
                               // the line, which ticks again)

SessionEnd end_reason = SessionEnd::none;
// Notes for the sysop already in the -LOG (door_sysop_failure).
std::vector<std::string> logged_notes;

// The inactivity warning's box while it stands on the caller's screen.
DoorWindow* warning_box = nullptr;

volatile sig_atomic_t hangup_signal = 0;
volatile sig_atomic_t terminate_signal = 0;

int64_t session_now() { return kit_clock() * clock_scale; }

// The two start-up failure lines on standard output and, when |reason| is
// given, a third on standard error that tells the sysop what was wrong.
// The command line's notes (unknown options, an unknown -CHARSET), once;
// kept for the exit while the sysop's screen is drawn.
void say_command_line_notes() {
  static bool said = false;
  if (said) return;
  said = true;
  for (const std::string& note : command_line_notes()) {
    if (kit.local_display)
      kit_sysop_note(note);
    else
      sysop_say(note);
  }
}

[[noreturn]] void fail_start(const char* message, const char* reason = "") {
  if (caller_line) {
    caller_line->restore();
    caller_line.reset();
    kit.line = nullptr;
  }
  session_log_open();
  std::string event = std::string("did not start: ") + message;
  while (!event.empty() && event.back() == '\n') event.pop_back();
  if (reason[0] != '\0') event += std::string(" (") + reason + ")";
  char code[32];
  std::snprintf(code, sizeof code, ", exit code %d", session_start_failure_exit);
  session_log_event(event + code);
  std::printf("%s: %s\n", door_control.program_name, message);
  if (door_control.command_line_used)
    std::fputs(session_message_help_hint, stdout);
  std::fflush(stdout);
  sysop_say(reason, SysopLog::already);
  say_command_line_notes();
  std::exit(session_start_failure_exit);
}

void on_signal(int number) {
  if (number == SIGHUP) hangup_signal = 1;
  else terminate_signal = 1;
}

void install_signals() {
  struct sigaction action{};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting poll returns at once
  sigaction(SIGHUP, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void exit_handler() {
  if (!kit.started || kit.exiting) return;
  in_exit_handler = true;
  door_exit(door_exit_no_door_exit, 0);
}

// The list container's immediate end: put the terminals back.
void restore_terminals() {
  console_close();
  if (kit.line) kit.line->restore();
}

bool same_file(int a, int b) {
  struct stat sa, sb;
  if (a < 0 || b < 0 || fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

#ifndef NDEBUG
// Test builds only: GAZETTE_TEST_CLOCK_SCALE=n runs the session's timers n
// times faster, so end-to-end tests of the time limits take seconds.
void read_clock_scale() {
  const char* text = std::getenv("GAZETTE_TEST_CLOCK_SCALE");
  if (!text) return;
  long scale = std::strtol(text, nullptr, 10);
  if (scale >= 1 && scale <= 1000) clock_scale = scale;
  line_stall_limit_ms = int(line_stall_limit_ms / clock_scale);
}
#else
void read_clock_scale() {}
#endif

// Opens the line a remote session's caller is on; fails the start-up with
// the message that fits when it cannot be had.
void open_line() {
  LineError error = LineError::none;
  LineChoice choice = session_line_choice(door_control);
  switch (choice) {
    case LineChoice::local:
      return;
    case LineChoice::inherited:
      caller_line = line_open_fd(session_line_handle(door_control));
      break;
    case LineChoice::stdio:
      caller_line = line_open_stdio();
      break;
    case LineChoice::serial:
      caller_line =
          line_open_serial(door_control.port, door_control.baud_rate, &error);
      if (caller_line) sysop_say(session_serial_opened_note(door_control));
      break;
    case LineChoice::bad_handle:
      break;
    case LineChoice::bad_port:
      fail_start(session_message_unknown_address,
                 session_line_failure_reason(door_control, choice).c_str());
  }
  if (!caller_line) {
    const char* message = session_line_error_message(error);
    fail_start(message ? message : session_message_refused,
               session_line_failure_reason(door_control, choice).c_str());
  }
  if (door_control.telnet) caller_line->use_telnet();
  kit.line = caller_line.get();
}

// Why a terminal on standard input and output cannot be driven: the sysop
// sees a terminal and needs to hear that TERM is what is wrong.
std::string console_failure_reason() {
  const char* term = std::getenv("TERM");
  if (!term || !*term)
    return "TERM is not set; set it to the terminal's type (e.g. TERM=xterm)";
  return std::string("the terminal type \"") + term +
         "\" (TERM) is not known to terminfo";
}

// The sysop's view of the session. A local session is the sysop at this
// terminal and cannot run without one; a remote session shows the screen
// when standard output is a terminal that is not the caller's line.
void open_local_display() {
  if (!kit.line) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      fail_start(session_message_no_terminal);
    if (!console_open())
      fail_start(session_message_no_terminal, console_failure_reason().c_str());
    kit.local_display = true;
    return;
  }
  if (door_control.silent || !isatty(STDOUT_FILENO)) return;
  if (session_line_choice(door_control) == LineChoice::stdio) return;
  int line_fd = kit.line->input_fd();
  if (same_file(line_fd, STDIN_FILENO) || same_file(line_fd, STDOUT_FILENO))
    return;
  kit.local_display = console_open();
}

// A one-line box in the middle of the local screen, drawn in the model and
// shown at once (the exit does not service the console any more).
void draw_exit_box(const char* text) {
  constexpr unsigned char colour = 0x1F;  // bright white on blue
  int width = int(std::strlen(text)) + 4;
  int left = (screen_columns - width) / 2 + 1;
  int right = left + width - 1;
  int top = 11;
  for (int row = top; row <= top + 2; ++row) {
    for (int column = left; column <= right; ++column) {
      unsigned char c = ' ';
      bool edge_row = row != top + 1;
      bool edge_column = column == left || column == right;
      if (edge_row && edge_column) {
        c = row == top ? (column == left ? 0xDA : 0xBF)
                       : (column == left ? 0xC0 : 0xD9);
      } else if (edge_row) {
        c = 0xC4;
      } else if (edge_column) {
        c = 0xB3;
      } else if (column - left - 2 >= 0 &&
                 column - left - 2 < int(std::strlen(text))) {
        c = static_cast<unsigned char>(text[column - left - 2]);
      }
      kit.screen.put(row, column, Cell{c, colour});
    }
  }
  kit.screen.dirty = true;
  if (kit.local_display) console_refresh(kit.screen);
}

// Full 80 x 25 screen, grey on black, cleared; the console handed back.
void restore_local_screen() {
  door_control.status_page = 8;
  kit.screen.area_top = 1;
  kit.screen.area_bottom = screen_rows;
  kit.screen.attribute = 0x07;
  kit.screen.clear(0x07);
  kit.screen.dirty = true;
  if (kit.local_display) {
    console_refresh(kit.screen);
    console_close();
    kit.local_display = false;
  }
}

// The session log's first line: where the caller came from and how the door
// talks to them.
void log_start() {
  if (!session_log_active()) return;
  const DoorControl& c = door_control;
  std::string event = "start: drop file ";
  if (c.force_local)
    event += "none (-L)";
  else if (c.info_type == info_none)
    event += "none (-B and -P)";
  else
    event += session_drop_file_path() + " (" + drop_file_kind(c.info_type) +
             ")";
  event += ", line " + session_line_description(c);
  event += std::string(", dialect ") + session_dialect_name(c);
  event += std::string(", charset ") + session_charset_name(c);
  if (c.telnet) event += ", -TELNET";
  session_log_event(event);
}

// The last line: why the session ended, its minutes and the exit code.
void log_end(int errorlevel, int minutes, bool shutdown_only) {
  if (!session_log_active()) return;
  const char* why = session_end_text(end_reason);
  char text[256];
  if (shutdown_only)
    std::snprintf(text, sizeof text,
                  "end: the program ended by itself, %d minute%s, exit code "
                  "as the program gave it",
                  minutes, minutes == 1 ? "" : "s");
  else
    std::snprintf(text, sizeof text, "end: %s, %d minute%s, exit code %d", why,
                  minutes, minutes == 1 ? "" : "s", errorlevel);
  session_log_event(text);
}

void init_steps() {
  session_start_prepare(door_control, std::getenv("TASK"), start_values);
  read_clock_scale();
  start_ms = session_now();

  bool file_read = false;
  if (!door_control.force_local) file_read = read_door_information();
  if (const char* failure =
          session_start_settle(door_control, file_read, start_values))
    fail_start(failure, drop_file_error());
  drop_file_time_left = start_values.time_left_read;
  drop_file_baud_rate = start_values.file_rate;

  // A directory the door's user cannot write fails here, before the title,
  // not when the first caller opens an article.
  std::string work_error;
  if (!work_directory_usable("", &work_error)) {
    std::string reason = "cannot create working files in " +
                         work_directory_current() + ": " + work_error;
    fail_start(session_message_no_work_files, reason.c_str());
  }
  // A full disk: the first article would fail half way.
  unsigned long long free_bytes = 0;
  if (work_directory_free_bytes("", &free_bytes) &&
      free_bytes < work_directory_room_needed) {
    std::string reason = work_directory_room_text(free_bytes);
    fail_start(session_message_no_work_files, reason.c_str());
  }
  // A host that runs doors on a pty and writes a serial port into the drop
  // file: opening that port would hand the caller the sysop's console.
  if (session_port_only_from_drop_file(door_control, isatty(STDIN_FILENO),
                                       isatty(STDOUT_FILENO)))
    fail_start(session_message_refused,
               session_port_only_from_drop_file_reason(door_control).c_str());

  // A caller who goes away mid-write must not kill the door: the line sees
  // the broken pipe and reports carrier lost.
  signal(SIGPIPE, SIG_IGN);
  open_line();
  sysop_lines_settle();
  open_local_display();
  session_log_open();
  log_start();
  if (kit.local_display) {
    // In the log now, on standard error once the sysop's screen is
    // handed back.
    door_sysop_failure(drop_file_read_note());
  } else {
    sysop_say(drop_file_read_note(), SysopLog::also);
  }
  say_command_line_notes();

  kit.started = true;
  kit_hooks_install();
  session_timers_start(timers, session_now());
  install_signals();
  std::atexit(exit_handler);
  list_out_of_memory_hook = restore_terminals;
  door_set_status_line(0);
}

// The inactivity warning. Written at the cursor it would land inside the
// article or headline window the door is waiting in, so while a window is
// open it stands in a box of its own over the middle rows (cursor and
// colour kept), which goes with the next key and gives back what it covered.
void show_inactivity_warning() {
  if (kit.open_windows > 0 && !warning_box) {
    const int row = kit.screen.cursor_row, column = kit.screen.cursor_column;
    const int16_t attribute = kit.current_attribute;
    warning_box =
        door_window_create(2, 11, 79, 13, nullptr, 0x4F, 0x4F, 0x4F, 0);
    if (warning_box) {
      door_set_cursor(12, 3);
      door_display_string(inactivity_warning_line);
      door_set_cursor(row, column);
      if (attribute >= 0) door_set_attribute(attribute);
      return;
    }
  }
  door_display_string(inactivity_warning_text);
}

void take_back_inactivity_warning() {
  DoorWindow* box = warning_box;
  warning_box = nullptr;
  door_window_remove(box);
}

}  // namespace

// door_* operations of the rooms below start the session through the kit.
[[maybe_unused]] static const bool start_hook_set =
    (kit_start_hook = door_init, true);

void kit_hooks_install() {
  input_hooks_install();
  kit.tick = session_tick;
  kit.note_input = session_note_input;
  kit.sysop_key = session_sysop_key;
  kit.carrier_lost = session_carrier_lost;
  kit.beep = console_beep;
}

void kit_start_for_test(Line* line, Dialect dialect) {
  kit.started = true;
  kit.line = line;
  door_control.ansi = dialect != Dialect::ascii;
  door_control.avatar = dialect == Dialect::avatar;
  door_control.rip = 0;
  kit.current_attribute = -1;
  kit_hooks_install();
}

void door_init() {
  if (kit.started || initialising) return;
  initialising = true;
  try {
    init_steps();
  } catch (const std::bad_alloc&) {
    fail_start(session_message_no_memory);
  }
  initialising = false;
}

void door_exit(int errorlevel, char hangup) {
  if (kit.exiting) return;
  if (!kit.started) kit_start();
  kit.exiting = true;
  bool shutdown_only = in_exit_handler;
  session_set_end(errorlevel == 0 ? SessionEnd::quit : SessionEnd::program);

  door_control.time_left =
      static_cast<int16_t>(door_control.time_left + start_values.excess_time);
  int elapsed = session_elapsed_minutes();
  door_control.baud_rate = start_values.file_rate;

  draw_exit_box(hangup ? "Ending call..." : "Program is exiting...");
  try {
    write_back_door_information(elapsed);
  } catch (...) {
    // Nothing may stop the exit: the terminals still go back below.
  }

  if (caller_line) {
    if (hangup) {
      caller_line->drain(drain_ms);
      caller_line->hang_up(hang_up_ms);
    } else if (caller_line->carrier()) {
      // The caller keeps the line: let the last text reach them.
      caller_line->drain(drain_ms);
    }
  }

  restore_local_screen();
  // Said once the sysop's screen is back.
  if (end_reason == SessionEnd::stopped_reading)
    kit_sysop_note("the caller stopped reading");
  for (const std::string& note : kit.sysop_notes) {
    bool logged = std::find(logged_notes.begin(), logged_notes.end(), note) !=
                  logged_notes.end();
    sysop_say(note, logged ? SysopLog::already : SysopLog::instead);
  }
  kit.sysop_notes.clear();
  sysop_say(drop_file_write_back_note(), SysopLog::also);
  if (caller_line) {
    caller_line->restore();
    kit.line = nullptr;
    caller_line.reset();
  }
  log_end(errorlevel, elapsed, shutdown_only);
  if (shutdown_only) return;
  std::exit(errorlevel);
}

void session_tick() {
  if (!kit.started || kit.exiting || in_tick) return;
  in_tick = true;
  struct Reset {
    ~Reset() { in_tick = false; }
  } reset;

  if (hangup_signal) {
    session_set_end(SessionEnd::carrier_lost);
    door_exit(door_exit_carrier_lost, 0);
  }
  if (terminate_signal) {
    session_set_end(SessionEnd::terminated);
    door_exit(door_exit_back_to_bbs, 0);
  }

  TimerActions actions = session_timers_tick(
      timers, session_now(), door_control.time_left, kit.waited_for_key);
  if (actions.minute_passed) status_line_draw();
  if (actions.time_warning) {
    char text[128];
    std::snprintf(text, sizeof text, time_warning_format,
                  int(door_control.time_left));
    door_display_string(text);
  }
  if (warning_box && !timers.inactivity_warned) take_back_inactivity_warning();
  if (actions.inactivity_warning) show_inactivity_warning();
  if (actions.time_up) {
    session_set_end(SessionEnd::time_up);
    door_display_string(time_up_text);
    door_exit(door_exit_time_up, 0);
  }
  if (actions.inactive) {
    session_set_end(SessionEnd::inactive);
    door_display_string(inactive_text);
    door_exit(door_exit_inactive, 1);
  }
}

void session_note_input() {
  if (kit.started) session_timers_input(timers, session_now());
}

void session_carrier_lost() {
  session_set_end(kit.line && kit.line->stalled() ? SessionEnd::stopped_reading
                                                  : SessionEnd::carrier_lost);
  door_exit(door_exit_carrier_lost, 0);
}

void door_sysop_note(const char* text) {
  if (text && *text) kit_sysop_note(text);
}

void door_sysop_line(const char* text) {
  if (text && *text) sysop_say_verbatim(text, SysopLog::already);
}

void door_sysop_failure(const char* text) {
  if (!text || !*text) return;
  session_log_event(text);
  logged_notes.emplace_back(text);
  kit_sysop_note(text);
}

void session_set_end(SessionEnd end) {
  if (end_reason == SessionEnd::none) end_reason = end;
}

SessionEnd session_end() { return end_reason; }

const char* session_end_text(SessionEnd end) {
  switch (end) {
    case SessionEnd::none: return "running";
    case SessionEnd::quit: return "quit";
    case SessionEnd::program: return "ended by the program";
    case SessionEnd::carrier_lost: return "carrier lost";
    case SessionEnd::stopped_reading: return "the caller stopped reading";
    case SessionEnd::time_up: return "time used up";
    case SessionEnd::inactive: return "inactivity";
    case SessionEnd::sysop_hang_up: return "the sysop hung up";
    case SessionEnd::sysop_lock_out: return "the sysop locked the caller out";
    case SessionEnd::sysop_drop: return "the sysop sent the caller back";
    case SessionEnd::terminated: return "SIGTERM";
  }
  return "unknown";
}

int session_elapsed_minutes() {
  int64_t elapsed = session_now() - start_ms;
  return elapsed > 0 ? int(elapsed / session_minute_ms) : 0;
}

void session_pause_timers(bool paused) {
  session_timers_pause(timers, session_now(), paused);
}
