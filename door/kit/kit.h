// State and services shared by the rooms of the door kit (not seen by the
// news reader): the local screen model, the caller's line and the clock.
// The rooms include and call only downwards: session -> input -> console ->
// screen -> kit -> line, and session -> drop_files. Where a lower room needs
// an upper one (every door_* operation starts the session and gives the line
// a turn; the line's bytes go into the input queue), it calls through the
// hooks below, which the upper rooms set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "door/door.h"
#include "door/kit/screen_model.h"

class Line;

enum class Dialect { ascii, ansi, avatar };

struct Kit {
  bool started = false;
  bool exiting = false;
  ScreenModel screen;              // the local screen (always kept)
  int16_t current_attribute = -1;  // colour last set; -1 unknown
  Line* line = nullptr;            // the caller's line; null when local
  bool local_display = false;      // the sysop's terminal shows the model
  bool keyboard_off = false;       // Alt-K: the caller's keys are dropped
  bool sysop_next = false;         // Alt-N
  bool stop_requested = false;     // a stop key was queued (display files)
  bool pause_requested = false;    // a pause key was queued
  int open_windows = 0;            // created and not yet removed
  // This service turn was spent waiting for a key with nothing left to send
  // to the caller: the only time the inactivity limit counts.
  bool waited_for_key = false;
  // The -D (-DROPFILE) argument as it was given: door_control's
  // drop_file_path holds only its first 59 characters, and a cut path would
  // name another place. "" when the command line gave none.
  std::string drop_file_path;

  // The session's side of each service turn and the console's bell. The
  // session sets them when it starts (kit_hooks_install), so the rooms below
  // it call up through these instead of including the session; unset, each
  // does nothing.
  void (*tick)() = nullptr;               // minutes, time up, inactivity
  void (*note_input)() = nullptr;         // a key came from either side
  bool (*sysop_key)(uint16_t) = nullptr;  // a local key word; true if taken
  void (*carrier_lost)() = nullptr;       // the caller's line dropped
  void (*beep)() = nullptr;               // the local console's bell
  // The input room's services (kit_service and the three below), set with
  // the session's hooks.
  void (*service)(int wait_ms) = nullptr;
  void (*flush_input)() = nullptr;
  void (*discard_output)() = nullptr;
  void (*queue_byte)(unsigned char byte, bool from_remote) = nullptr;
  char (*get_key)(int wait) = nullptr;  // door_get_key

  // Lines for the sysop on standard error, said once the local screen is
  // handed back at exit (mid-session they would land on the console).
  std::vector<std::string> sysop_notes;
};

extern Kit kit;

// The caller's dialect from door_control's ansi/avatar flags (AVATAR wins).
Dialect kit_dialect();

// Keeps |text| (without the program's name or a line end) for standard
// error at exit; a text already kept is not kept twice. [kit.cc]
void kit_sysop_note(const std::string& text);

// Starts the kit if it has not started: door_init, which the session room
// names in kit_start_hook when the program is loaded. [kit.cc]
void kit_start();
extern void (*kit_start_hook)();

// Monotonic milliseconds; tests replace it to drive timers. [kit.cc]
extern int64_t (*kit_clock)();
// PC clock ticks of 55 ms on kit_clock.
inline int64_t kit_ticks() { return kit_clock() / 55; }

// Bytes for the caller's line (through its transmit buffer) as they are;
// nothing when the session is local. The kit's output reaches it through
// charset_send (door/screen/charset.h). [kit.cc, on the Line]
void kit_send(std::span<const unsigned char> bytes);
void kit_send(const char* text);

// Gives the line, the local keyboard and the session a turn, waiting at most
// |wait_ms| for something to arrive: received bytes and local keys go into
// the input queue, sysop keys are acted on, carrier, time and inactivity are
// checked (the session may end here through door_exit) and the local display
// is refreshed. Through kit.service (input_service in input.cc); nothing
// before the session has started.
void kit_service(int wait_ms);

// Throws away what waits in the input queue and the line's receive buffer.
void kit_flush_input();  // [kit.flush_input]
// Throws away output still waiting for the line.
void kit_discard_output();  // [kit.discard_output]

// Queues one input byte as from the caller (|from_remote| 1) or the local
// keyboard, checking it for stop and pause keys. [kit.queue_byte]
void kit_queue_byte(unsigned char byte, bool from_remote);

// door_get_key for the rooms below input (display files wait for a key at
// their pause); 0 before the session has started. [kit.get_key]
char kit_get_key(int wait);

// Test seam: marks the kit started on |line| (null for a local session) in
// |dialect|, without reading a drop file or opening a terminal; the session's
// hooks are set as a real start sets them. [session.cc]
void kit_start_for_test(Line* line, Dialect dialect);
