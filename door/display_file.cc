// Display files: chosen by the caller's terminal, sent piece by piece with
// page pausing and stop/pause keys, shown locally through the interpreter.
#include "door/kit.h"

bool door_send_file(const char*) { return false; }
