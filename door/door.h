// The door kit's boundary: the settings record door_control and every door_*
// operation the news reader calls. Everything that reaches the caller's line
// or the sysop's console goes through here.
#pragma once

#include <cstdint>

// One key from door_get_input.
struct InputEvent {
  uint16_t event_type;  // 0 plain character, 1 extended key (scan code)
  uint8_t from_remote;  // 1 the caller's line, 0 the local keyboard
  uint8_t key_code;     // the character, or the extended key's scan code
};
static_assert(sizeof(InputEvent) == 4);

// Values of DoorControl::info_type: which door information file was read.
constexpr uint8_t info_dorinfo = 0;
constexpr uint8_t info_exitinfo_476 = 1;
constexpr uint8_t info_exitinfo_1493 = 2;
constexpr uint8_t info_chain_txt = 3;
constexpr uint8_t info_sfdoors = 4;
constexpr uint8_t info_callinfo = 5;
constexpr uint8_t info_door_sys_long = 6;
constexpr uint8_t info_door_sys_short = 7;
constexpr uint8_t info_exitinfo_902 = 8;
constexpr uint8_t info_door_sys_52 = 10;
constexpr uint8_t info_exitinfo_2363 = 11;
constexpr uint8_t info_door32_sys = 20;  // DOOR32.SYS; never written back
constexpr uint8_t info_none = 100;

// Values of DoorControl::charset: the caller's character set.
constexpr uint8_t charset_cp437 = 0;
constexpr uint8_t charset_utf8 = 1;
constexpr uint8_t charset_ascii = 2;  // 7 bits: us-ascii and the like

// The kit's settings record. The program sets the hooks and disable_flags;
// the command line, the door information file and the start-up fill the
// session fields. Strings are NUL-terminated and always fit their arrays.
struct DoorControl {
  // Set by the program before the kit starts.
  void (*before_chat_hook)();
  void (*after_chat_hook)();
  void (*before_shell_hook)();
  void (*after_shell_hook)();
  uint16_t disable_flags;  // 0x0100: a local session asks no caller name

  // Read by the program.
  uint8_t chat_active;  // 1 while the sysop chats (set before the hook runs)
  int16_t last_error;   // a DoorError: the kit's last failure

  // Command line.
  uint8_t command_line_used;
  uint16_t command_line_given;  // bit 0 a rate was given, bit 1 a port
  char config_file_name[80];
  uint8_t force_local;
  uint16_t max_time;
  uint16_t port_address;
  uint8_t port_irq;
  uint8_t no_fossil;
  uint8_t no_fifo;
  char drop_file_path[60];
  int32_t comm_handle;
  uint8_t handle_given;  // -HANDLE was on the command line (the line to use)
  uint8_t silent;
  uint8_t telnet;   // -TELNET: the line carries the telnet protocol
  uint8_t charset;  // -CHARSET: charset_cp437, charset_utf8, charset_ascii
  uint8_t allow_shell;  // -ALLOWSHELL: Alt-J may start the sysop's shell
  uint8_t check_only;  // -CHECK: a dry run that reports and exits

  // Session, from the command line and the door information file.
  uint8_t info_type;
  uint32_t baud_rate;  // 0: a local session
  int16_t port;        // 0 = COM1 (/dev/ttyS0)
  // The line as DOOR32.SYS names it: an inherited descriptor (-1 when the
  // file gives none that could be one). -HANDLE on the command line wins.
  uint8_t file_handle_given;
  int32_t file_handle;
  uint16_t node;
  char user_name[36];
  char user_location[26];
  char bbs_name[40];
  char sysop_name[40];
  uint16_t security_level;
  int16_t time_left;  // minutes
  uint8_t ansi;
  uint8_t avatar;
  uint8_t rip;
  uint16_t screen_length;  // caller's screen lines, 23 when none is given
  uint8_t page_pausing;    // display files pause every screen
  char program_name[40];   // "Gazette"; used in start-up failure messages

  // Local status line: off until enabled; the page shown (8 = none).
  uint8_t status_line_enabled;
  uint8_t status_page;
};

extern DoorControl door_control;

// What last_error holds after a kit operation failed.
enum DoorError : int16_t {
  door_error_none = 0,
  door_error_no_memory = 1,
  door_error_needs_ansi = 2,  // ANSI or AVATAR: a plain-ASCII caller
  door_error_bad_parameter = 3,
  door_error_file_not_found = 4,
};

// The exit codes with which the kit ends the session itself (door_exit's
// |errorlevel|); the program's own are 0 for its quit and its error titles.
enum DoorExitCode : int {
  door_exit_quit = 0,
  door_exit_carrier_lost = 1,   // also the caller stopped reading
  door_exit_sysop_hang_up = 2,  // Alt-H, Alt-L
  door_exit_time_up = 3,
  door_exit_inactive = 4,      // no key for the inactivity limit
  door_exit_back_to_bbs = 5,   // Alt-D, SIGTERM
  door_exit_no_door_exit = 6,  // the program ended without door_exit
  door_exit_no_start = 10,     // a start-up failure, or a -CHECK problem
};

// The colours of the PC text screen. An attribute is a foreground 0-15 on a
// background 0-7: door_attribute(colour_bright_white, colour_red).
enum DoorColour : uint8_t {
  colour_black,
  colour_blue,
  colour_green,
  colour_cyan,
  colour_red,
  colour_magenta,
  colour_brown,
  colour_grey,
  colour_dark_grey,
  colour_bright_blue,
  colour_bright_green,
  colour_bright_cyan,
  colour_bright_red,
  colour_bright_magenta,
  colour_yellow,
  colour_bright_white,
};
constexpr uint8_t door_attribute(DoorColour foreground, DoorColour background) {
  return uint8_t((background & 0x07) << 4 | foreground);
}

// Key codes in InputEvent.key_code for the extended keys (the PC keyboard's
// scan codes, which the key decoder also gives the caller's escape
// sequences); other keys come as their characters.
namespace key_code {
constexpr uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E, f5 = 0x3F,
                  f6 = 0x40, f7 = 0x41, f8 = 0x42, f9 = 0x43, f10 = 0x44;
constexpr uint8_t home = 0x47, up = 0x48, page_up = 0x49, left = 0x4B,
                  right = 0x4D, end = 0x4F, down = 0x50, page_down = 0x51,
                  insert = 0x52, del = 0x53;
constexpr uint8_t f11 = 0x85, f12 = 0x86;  // the enhanced keyboard's
constexpr uint8_t enter = 0x0D, ctrl_u = 0x15;
}  // namespace key_code

// The user_location of a local session (-L) when no BBS name is known.
inline constexpr char door_unknown_location[] = "Unknown Location";

// Command line: records the options in door_control; prints the help screen
// and ends with exit code 1 for -? / -H / -HELP, or "Missing parameter for
// option: %s\n" and exit code 1. A null |argv| sets last_error 3 only.
void door_parse_command_line(int argc, char** argv);

// Starts the kit (runs once; every other operation calls it first). Ends the
// program with exit code 10 and two lines on standard output on a start-up
// failure (a third on standard error says why, when the kit knows more).
void door_init();

// Ends the session: writes the drop file back, drops the line when |hangup|,
// restores the local screen and exits with |errorlevel|. From the
// end-of-program handler it returns instead, and a second call while exiting
// returns at once.
void door_exit(int errorlevel, char hangup);

// The session log (-LOG FILE): appends one line "YYYY-MM-DD HH:MM:SS node N
// NAME: <text>" for an event, |format| (C printf rules, 511 characters at
// most) in code page 437 like the rest of the door's text; nothing without
// -LOG. A log that cannot be written never stops the session.
void door_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The dry run of -CHECK (door_control.check_only). door_check_session works
// out what the start-up would (the drop file, the caller's line, dialect,
// character set, telnet, the log, whether the door's directory takes its
// working files) without opening a line or a port, sending or writing
// anything (the directory's probe file is removed at once), and reports it; door_check_report adds one finding
// line "|topic|: <text>" to standard output, marked "warning: " or
// "problem: " by |level|; door_check_end prints the verdict and ends the
// program: exit code 0 when a caller could be served (no problem), 10 when
// not.
constexpr int door_check_finding = 0;
constexpr int door_check_warning = 1;  // a caller is served, but see to it
constexpr int door_check_problem = 2;  // no caller could be served
void door_check_session();
// The display file |name| (as door_send_file takes it; |what| says what it
// is, "title screen"): one line per file with the terminal types that get
// it, and warnings for types that get none and for files whose names differ
// only in case.
void door_check_display_file(const char* name, const char* what);
void door_check_report(int level, const char* topic, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Warns (topic "names") when the directory |directory| ("" for the current
// one, else ending in '/') holds two or more regular files named |name| in
// some case: "<them, sorted, with their directory> differ only in case:
// |choice|" (choice: "the door uses gazette.idx").
void door_check_case_clash(const char* directory, const char* name,
                           const char* choice);
[[noreturn]] void door_check_end();

// A line for the sysop on standard error ("<program>: |text|"), said once at
// exit when the local screen is handed back; the same text only once.
void door_sysop_note(const char* text);
// As door_sysop_note for a failure the program is about to end on: the text
// also goes into the -LOG at once (where the exit then does not repeat it).
void door_sysop_failure(const char* text);
// |text| for the sysop now, as it is (no program name): on standard error,
// or in the -LOG (syslog without one) when standard error is the caller's
// line. For a text of fixed wording just before the program ends.
void door_sysop_line(const char* text);

// Text. door_printf formats (C printf rules) into a 512-byte buffer (longer
// text is cut) and obeys `colour descriptions`; door_display_string writes
// text unchanged.
void door_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void door_display_string(const char* text);

// Colours: foreground 0-15 and background 0-7, or a PC attribute byte
// (-1 does nothing). A plain-ASCII caller gets nothing (last_error 2).
void door_set_colour(int foreground, int background);
void door_set_attribute(int attribute);

// Clears both screens (form feed on the line; RIP reset for RIP callers).
void door_clear_screen();

// Shows display file |name| (extension chosen by the caller's terminal when
// |name| has none). False with last_error 4 when no file is found, 3 when
// |name| is null.
bool door_send_file(const char* name);

// Window block: what lay beneath a window; returned by door_window_create and
// released by door_window_remove.
struct DoorWindow;

// Draws a framed window; null with last_error 2 (needs ANSI or AVATAR), 3
// (bad rectangle) or 1 (no memory), both screens unchanged.
DoorWindow* door_window_create(int left, int top, int right, int bottom,
                               const char* title, uint8_t border_colour,
                               uint8_t title_colour, uint8_t inside_colour,
                               int reserved);

// Puts back what |window| covered and releases it: 1, or 0 (null block:
// last_error 3). Cursor and colour are as before the call.
int door_window_remove(DoorWindow* window);

// Scrolls the rectangle up (|distance| > 0) or down (< 0); flags bit 0 leaves
// the new lines unblanked on an ANSI caller. 1 done, 0 failed (last_error).
int door_scroll(int left, int top, int right, int bottom, int distance,
                unsigned flags);

// Cursor to (|row|, |column|), 1-based; nothing for a plain-ASCII caller.
void door_set_cursor(int row, int column);
void door_clear_to_end_of_line();
void door_repeat(char character, uint8_t count);

// Whole-screen save block: cursor column, cursor row, attribute, row count,
// then the rows of 80 (character, attribute) cells. At most 4004 bytes.
constexpr int door_screen_save_size = 4004;
int door_save_screen(void* buffer);
int door_restore_screen(const void* buffer);

// Local status line page 0-7, or 8 for none (ignored while not enabled).
void door_set_status_line(int page);

// Keys. door_get_key returns the next key (0 at once when |wait| is 0 and
// nothing is queued): a plain byte as it is; a caller's escape sequence the
// key table knows (or a 0 and a scan code from the caller) whole, as one ESC,
// so the letters inside it never count; a lone ESC as ESC once the sequence
// time-out has passed; a local extended key as its scan code.
// door_get_answer waits for one of |allowed| (either case) and returns it as
// written, reading keys as door_get_key does (so a caller's F2, ESC O Q, is
// no "q", while the local PgDn is); door_get_input translates escape
// sequences into extended keys: 1 with |event| filled, 0 on time-out
// (0xFFFFFFFF waits for ever). Flags bit 0: no translation; bit 1: leave out
// the control keys.
char door_get_key(int wait);
char door_get_answer(const char* allowed);
int door_get_input(InputEvent* event, uint32_t timeout_ms, unsigned flags);
// Throws away every key waiting from the caller or the local keyboard (the
// line feed of the Enter a host's menu took before it started the door).
void door_discard_input();
