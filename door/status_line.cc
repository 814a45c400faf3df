// STUB: replaced by the status line.
#include "door/status_line.h"

void status_line_draw() {}
