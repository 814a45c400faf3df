// STUB: replaced by the ncurses console.
#include "door/local_console.h"

bool console_open() { return false; }
void console_refresh(ScreenModel&) {}
int console_read_key() { return -1; }
int console_input_fd() { return -1; }
void console_suspend() {}
void console_resume() {}
void console_close() {}
