// STUB: replaced by the session.
#include <cstdlib>

#include "door/kit.h"
#include "door/session.h"

// Starts the kit unless its flag says it runs, and ends the process with the errorlevel given, 1
// on a lost carrier.
void kit_start() { if (!kit.started) door_init(); }
void door_init() { kit.started = true; }
void door_exit(int errorlevel, char) { std::exit(errorlevel); }
void session_tick() {}
void session_note_input() {}
bool session_sysop_key(uint16_t) { return false; }
void session_carrier_lost() { door_exit(1, 0); }
int session_elapsed_minutes() { return 0; }
