// The session: start-up and exit, time limits, inactivity, the sysop's keys,
// chat and shell. [session.cc]
#pragma once

#include <cstdint>

// Why a session ended. The kit's own ends set it before they exit; an exit
// the program asks for (door_exit with nothing set) is quit for errorlevel 0
// and program otherwise (an error window's fatal end, for example).
enum class SessionEnd {
  none,             // still running
  quit,             // the program ended with errorlevel 0: the caller quit
  program,          // the program ended with another errorlevel
  carrier_lost,     // the caller hung up (or SIGHUP)
  stopped_reading,  // output blocked for 120 s: the caller stopped reading
  time_up,          // the caller's time ran out
  inactive,         // no key for 200 seconds
  sysop_hang_up,    // Alt-H
  sysop_lock_out,   // Alt-L
  sysop_drop,       // Alt-D: back to the BBS
  terminated,       // SIGTERM, taken as Alt-D
};

// Records why the session is ending; the first reason recorded stands.
void session_set_end(SessionEnd end);
// Why the session ended (none while it runs). Set by the time door_exit
// writes the drop file back.
SessionEnd session_end();
// A few words for |end| ("quit", "carrier lost", "the caller stopped
// reading", "time used up", ...), for logs.
const char* session_end_text(SessionEnd end);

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
