// STUB: replaced by the command-line parser.
#include "door/door.h"

void door_parse_command_line(int, char**) {}
