// State and services shared by the pieces of the door kit (not seen by the
// news reader): the local screen model, the caller's line, the input queue
// and the clock. Each service lives in the file named beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "door/door.h"
#include "door/screen/screen_model.h"

class Line;

enum class Dialect { ascii, ansi, avatar };

struct Kit {
  bool started = false;
  bool exiting = false;
  ScreenModel screen;               // the local screen (always kept)
  int16_t current_attribute = -1;   // colour last set; -1 unknown
  Line* line = nullptr;             // the caller's line; null when local
  bool local_display = false;       // the sysop's terminal shows the model
  bool keyboard_off = false;        // Alt-K: the caller's keys are dropped
  bool sysop_next = false;          // Alt-N
  bool stop_requested = false;      // a stop key was queued (display files)
  bool pause_requested = false;     // a pause key was queued
};

extern Kit kit;

// The caller's dialect from door_control's ansi/avatar flags (AVATAR wins).
Dialect kit_dialect();

// Starts the kit if it has not started (door_init). [session.cc]
void kit_start();

// Monotonic milliseconds; tests replace it to drive timers. [kit.cc]
extern int64_t (*kit_clock)();
// PC clock ticks of 55 ms on kit_clock.
inline int64_t kit_ticks() { return kit_clock() / 55; }

// Bytes for the caller's line (through its transmit buffer) as they are;
// nothing when the session is local. The kit's output reaches it through
// charset_send (door/charset.h). [input.cc, on the Line]
void kit_send(std::span<const unsigned char> bytes);
void kit_send(const char* text);

// Gives the line, the local keyboard and the session a turn, waiting at most
// |wait_ms| for something to arrive: received bytes and local keys go into
// the input queue, sysop keys are acted on, carrier, time and inactivity are
// checked (the session may end here through door_exit) and the local display
// is refreshed. [input.cc]
void kit_service(int wait_ms);

// Throws away what waits in the input queue and the line's receive buffer.
void kit_flush_input();  // [input.cc]
// Throws away output still waiting for the line.
void kit_discard_output();  // [input.cc]

// Queues one input byte as from the caller (|from_remote| 1) or the local
// keyboard, checking it for stop and pause keys. [input.cc]
void kit_queue_byte(unsigned char byte, bool from_remote);

// Test seam: marks the kit started on |line| (null for a local session) in
// |dialect|, without reading a drop file or opening a terminal. [kit.cc]
void kit_start_for_test(Line* line, Dialect dialect);
