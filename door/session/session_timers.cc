// Minute countdown, inactivity limit and their warnings on an injected clock.
#include "door/session/session_timers.h"

void session_timers_start(SessionTimers& timers, int64_t now_ms) {
  timers = SessionTimers{};
  timers.last_ms = now_ms;
  timers.last_input_ms = now_ms;
}

TimerActions session_timers_tick(SessionTimers& timers, int64_t now_ms,
                                 int16_t& time_left, bool waiting) {
  TimerActions actions;
  int64_t passed = now_ms - timers.last_ms;
  if (passed < 0) passed = 0;
  int64_t idle_from = timers.last_ms > timers.last_input_ms
                          ? timers.last_ms
                          : timers.last_input_ms;
  timers.last_ms = now_ms;
  if (timers.paused) {
    // Nothing counts while the sysop chats; a warning already given stays
    // given, and the limits are looked at again once the chat is over.
    return actions;
  }

  timers.minute_ms += passed;
  while (timers.minute_ms >= session_minute_ms) {
    timers.minute_ms -= session_minute_ms;
    if (time_left > 0) --time_left;
    actions.minute_passed = true;
  }

  if (waiting && now_ms > idle_from) timers.idle_ms += now_ms - idle_from;
  const int64_t idle = timers.idle_ms;
  if (idle >= session_inactivity_warning_ms) {
    if (!timers.inactivity_warned) {
      timers.inactivity_warned = true;
      timers.inactivity_warned_ms = idle;
      actions.inactivity_warning = true;
    } else if (idle >= session_inactivity_limit_ms &&
               idle - timers.inactivity_warned_ms >=
                   session_inactivity_limit_ms -
                       session_inactivity_warning_ms) {
      actions.inactive = true;
    }
  }

  if (time_left > session_warning_minutes) {
    timers.warned_minutes = 0;  // time was added: warn again on the way down
  } else if (time_left <= 0) {
    actions.time_up = true;
  } else if (time_left <= session_warning_minutes &&
             time_left != timers.warned_minutes) {
    // Once per value: each minute that passes, and again when the sysop
    // moves the time into or within the last three minutes.
    timers.warned_minutes = time_left;
    actions.time_warning = true;
  }
  return actions;
}

void session_timers_input(SessionTimers& timers, int64_t now_ms) {
  timers.last_input_ms = now_ms;
  timers.idle_ms = 0;
  timers.inactivity_warned = false;
}

void session_timers_pause(SessionTimers& timers, int64_t now_ms, bool paused) {
  if (timers.paused == paused) return;
  if (paused) {
    // Time up to the pause still counts; full minutes in it are taken on
    // the first tick after the chat.
    if (now_ms > timers.last_ms) timers.minute_ms += now_ms - timers.last_ms;
  } else {
    // The chat's own time is not counted: pick up from now.
    session_timers_input(timers, now_ms);
  }
  timers.last_ms = now_ms;
  timers.paused = paused;
}
