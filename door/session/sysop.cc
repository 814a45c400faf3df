// The system operator's keys on the local console: chat with the caller, a
// shell on the local terminal, hang-up, lock-out, drop to the BBS, the
// caller's keyboard, the sysop-next flag, time and status-line pages. None of
// this is reachable from the caller's line: only local key words come here.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/console/local_console.h"
#include "door/console/status_line.h"
#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/session/session.h"

namespace {

// Local key words (scan code high, character low).
constexpr uint16_t key_alt_c = 0x2E00;
constexpr uint16_t key_alt_d = 0x2000;
constexpr uint16_t key_alt_h = 0x2300;
constexpr uint16_t key_alt_j = 0x2400;
constexpr uint16_t key_alt_k = 0x2500;
constexpr uint16_t key_alt_l = 0x2600;
constexpr uint16_t key_alt_n = 0x3100;
constexpr uint16_t key_up = 0x4800;
constexpr uint16_t key_down = 0x5000;
constexpr uint16_t key_f1 = 0x3B00;
constexpr uint16_t key_f9 = 0x4300;
constexpr uint16_t key_f10 = 0x4400;

constexpr int16_t most_minutes = 1440;

// Chat colours: each side's text in its own.
constexpr unsigned char sysop_colour = 0x0E;   // yellow
constexpr unsigned char caller_colour = 0x0B;  // bright cyan
constexpr unsigned char banner_colour = 0x0F;  // white

constexpr const char* chat_banner =
    "\n\r\n\rThe system operator would like to chat with you.\n\r\n\r";

// What a chat is doing. The line service hands the sysop's keys to
// session_sysop_key while a chat runs; they wait here, in the order typed,
// because showing text services the console again.
struct Chat {
  bool running = false;
  bool done = false;
  std::vector<uint16_t> keys;  // the sysop's, not yet shown
  int speaker = -1;  // colour of the text last shown
  int escape = 0;    // caller's escape sequence: 0 none, 1 after ESC, 2 inside
  int escape_length = 0;
};
Chat chat;
bool shell_running = false;

// The keys that end the session: Alt-H hangs up, Alt-L locks the caller
// out (security level 0) and hangs up, Alt-D returns the caller to the BBS.
void end_session(uint16_t word) {
  if (word == key_alt_l) {
    door_control.security_level = 0;
    session_set_end(SessionEnd::sysop_lock_out);
  }
  if (word == key_alt_d) {
    session_set_end(SessionEnd::sysop_drop);
    door_exit(door_exit_back_to_bbs, 0);
  }
  session_set_end(SessionEnd::sysop_hang_up);
  door_exit(door_exit_sysop_hang_up, 1);
}

// Shows |text| on both screens in |colour|, setting the colour only when the
// speaker changes.
void chat_show(const std::string& text, unsigned char colour) {
  if (text.empty()) return;
  if (chat.speaker != colour) {
    door_set_attribute(colour);
    chat.speaker = colour;
  }
  door_display_string(text.c_str());
}

// One typed byte into chat text: Enter starts a new line, backspace rubs
// out, other control bytes are not shown.
void chat_append(std::string& text, unsigned char byte) {
  if (byte == '\r') {
    text += "\r\n";
  } else if (byte == '\b' || byte == 0x7F) {
    text += "\b \b";
  } else if (byte >= 0x20 || byte == '\t') {
    text += char(byte);
  }
}

// The caller's bytes: their terminal's escape sequences (cursor keys) are
// dropped rather than shown as stray letters; line feeds after a CR too.
void chat_caller_byte(std::string& text, unsigned char byte) {
  if (chat.escape == 1) {
    chat.escape = (byte == '[' || byte == 'O' || byte == '?') ? 2 : 0;
    chat.escape_length = 0;
    return;
  }
  if (chat.escape == 2) {
    if ((byte >= 0x40 && byte <= 0x7E) || ++chat.escape_length > 8)
      chat.escape = 0;
    return;
  }
  if (byte == 0x1B) {
    chat.escape = 1;
    return;
  }
  if (byte == '\n' || byte == 0) return;
  chat_append(text, byte);
}

// One key of the sysop's: ESC or Alt-C ends the chat, the session's ends
// still work, characters become chat text.
void chat_sysop_key(std::string& text, uint16_t word) {
  unsigned char character = word & 0xFF;
  if (word == key_alt_c || character == 0x1B) {
    chat.done = true;
    return;
  }
  if (word == key_alt_h || word == key_alt_l || word == key_alt_d) {
    chat_show(text, sysop_colour);
    end_session(word);
  }
  if (character != 0) chat_append(text, character);
}

// One turn: the line service reads both sides (the caller's bytes into the
// input queue, the sysop's keys into chat.keys); each side's text is then
// shown in its colour.
void chat_turn() {
  kit_service(100);
  while (!chat.keys.empty() && !chat.done) {
    std::vector<uint16_t> keys;
    keys.swap(chat.keys);
    std::string text;
    for (uint16_t word : keys) {
      chat_sysop_key(text, word);
      if (chat.done) break;
    }
    chat_show(text, sysop_colour);
  }
  std::string text;
  InputEvent event;
  while (!chat.done && door_get_input(&event, 0, 1)) {
    // Local keys queued before the chat began are dropped with it.
    if (event.from_remote) chat_caller_byte(text, event.key_code);
  }
  chat_show(text, caller_colour);
}

void run_chat() {
  int16_t colour_before = kit.current_attribute;
  bool keyboard_was_off = kit.keyboard_off;
  chat = Chat{};
  chat.running = true;
  kit.keyboard_off = false;  // a chat is a conversation: the caller types
  door_control.chat_active = 1;
  session_pause_timers(true);
  if (door_control.before_chat_hook) door_control.before_chat_hook();
  door_set_attribute(banner_colour);
  chat.speaker = banner_colour;
  door_display_string(chat_banner);

  while (!chat.done) chat_turn();

  if (colour_before >= 0) door_set_attribute(colour_before);
  door_display_string("\r\n");
  chat.running = false;
  kit.keyboard_off = keyboard_was_off;
  if (door_control.after_chat_hook) door_control.after_chat_hook();
  door_control.chat_active = 0;
  session_pause_timers(false);
}

// Runs $SHELL (or /bin/sh) on the local terminal and waits for it. Like
// system(), the door ignores the terminal's interrupt keys meanwhile.
void run_shell_program() {
  const char* shell = std::getenv("SHELL");
  if (!shell || !*shell) shell = "/bin/sh";

  struct sigaction ignore{}, old_int{}, old_quit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = fork();
  if (child == 0) {
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    // The shell gets the terminal, not the caller's line.
    if (kit.line && kit.line->input_fd() > STDERR_FILENO)
      close(kit.line->input_fd());
    static const char hint[] = "\r\nType EXIT to return to the door.\r\n";
    ssize_t ignored = write(STDOUT_FILENO, hint, sizeof hint - 1);
    (void)ignored;
    execl(shell, shell, static_cast<char*>(nullptr));
    _exit(127);
  }
  if (child > 0) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
}

void run_shell() {
  shell_running = true;
  if (door_control.before_shell_hook) door_control.before_shell_hook();
  console_suspend();
  run_shell_program();
  console_resume();
  kit.screen.dirty = true;
  if (kit.local_display) console_refresh(kit.screen);
  if (door_control.after_shell_hook) door_control.after_shell_hook();
  shell_running = false;
  session_note_input();  // the caller was not idle while the sysop worked
}

void set_status_page(int page) {
  if (door_control.status_line_enabled) door_set_status_line(page);
}

void change_time(int minutes) {
  int time_left = door_control.time_left;
  if (minutes > 0 && time_left < most_minutes) ++time_left;
  if (minutes < 0 && time_left > 0) --time_left;
  if (time_left == door_control.time_left) return;
  door_control.time_left = static_cast<int16_t>(time_left);
  status_line_draw();
}

}  // namespace

bool session_sysop_key(uint16_t word) {
  if (chat.running) {
    chat.keys.push_back(word);
    return true;
  }
  if (shell_running) return true;  // keys pressed around the shell
  switch (word) {
    case key_alt_c: run_chat(); return true;
    case key_alt_j:
      // Only a command line that asks for it gives the console a shell: on a
      // host that runs doors on a pty the "console" may be the caller's.
      if (door_control.allow_shell) run_shell();
      else status_line_note("Shell off: -ALLOWSHELL");
      return true;
    case key_alt_h:
    case key_alt_l:
    case key_alt_d: end_session(word); return true;
    case key_alt_k:
      kit.keyboard_off = !kit.keyboard_off;
      status_line_draw();
      return true;
    case key_alt_n:
      kit.sysop_next = !kit.sysop_next;
      status_line_draw();
      return true;
    case key_up: change_time(+1); return true;
    case key_down: change_time(-1); return true;
    case key_f1: set_status_page(0); return true;
    case key_f9: set_status_page(7); return true;
    case key_f10: set_status_page(8); return true;
  }
  return false;
}
