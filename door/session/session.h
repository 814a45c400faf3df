// The session: start-up and exit, time limits, inactivity, the sysop's keys,
// chat and shell. [session.cc]
#pragma once

#include <cstdint>

// Called on every turn of kit_service: counts the caller's minutes, gives the
// warnings and ends the session on time up or inactivity.
void session_tick();

// A key arrived from either side: the inactivity timer starts again.
void session_note_input();

// Acts on a sysop key word from the local keyboard (Alt-C, Alt-J, Alt-H,
// Alt-L, Alt-D, Alt-K, Alt-N, Up, Down, F1, F9, F10). False when |word| is no
// sysop key, so the caller queues it as an ordinary key.
bool session_sysop_key(uint16_t word);

// Carrier was lost on the caller's line: ends the session with errorlevel 1.
void session_carrier_lost();

// Points the kit's hooks (the service turn's calls up into the session, the
// console's bell) at the session and the console. Start-up does it.
void kit_hooks_install();

// Whole minutes since start-up (for the drop-file write-back).
int session_elapsed_minutes();

// Chat pauses the caller's minutes and the inactivity limit; resuming starts
// the inactivity limit again. [session.cc, used by sysop.cc]
void session_pause_timers(bool paused);
