// The session's clocks as pure logic on a clock passed in: the caller's
// minutes counting down, the inactivity limit and the warnings before both.
// session.cc feeds them the kit's monotonic clock on every service turn.
#pragma once

#include <cstdint>

constexpr int64_t session_minute_ms = 60'000;
constexpr int64_t session_inactivity_limit_ms = 200'000;
constexpr int64_t session_inactivity_warning_ms = 190'000;
constexpr int16_t session_warning_minutes = 3;  // warn while 1 to 3 are left

struct SessionTimers {
  int64_t last_ms = 0;          // clock at the previous tick
  int64_t minute_ms = 0;        // counted towards the next minute
  int64_t last_input_ms = 0;    // the last key from either side
  int64_t idle_ms = 0;          // waited for a key since then, nothing to send
  bool inactivity_warned = false;
  int64_t inactivity_warned_ms = 0;  // idle_ms when that warning was given
  int16_t warned_minutes = 0;   // time left at the last time warning (0 none)
  bool paused = false;          // the sysop is chatting: nothing counts
};

// What one tick found; session.cc acts on it in this order.
struct TimerActions {
  bool minute_passed = false;       // time_left dropped: redraw the status line
  bool time_warning = false;        // tell the caller how many minutes remain
  bool inactivity_warning = false;  // ten seconds to go before the idle limit
  bool time_up = false;             // end with errorlevel 3
  bool inactive = false;            // end with errorlevel 4
};

// Starts both timers at |now_ms|.
void session_timers_start(SessionTimers& timers, int64_t now_ms);

// Advances to |now_ms|: every full minute of unpaused time takes one from
// |time_left| (never below 0). A clock that went back counts as no time.
// Idle time is the time since the previous tick (or the last key, if later)
// when |waiting| says the door spent it waiting for a key with nothing left
// to send; time spent sending to a slow caller never counts. The inactivity
// end comes at the idle limit but never sooner than ten seconds of idle time
// after its warning, so a caller is always warned first even when the ticks
// came late (a long shell, a stopped process).
TimerActions session_timers_tick(SessionTimers& timers, int64_t now_ms,
                                 int16_t& time_left, bool waiting = true);

// A key arrived: the inactivity limit starts again.
void session_timers_input(SessionTimers& timers, int64_t now_ms);

// Chat pauses both counts; on resume the inactivity limit starts again, so
// a long chat never ends the call the moment it is over.
void session_timers_pause(SessionTimers& timers, int64_t now_ms, bool paused);
