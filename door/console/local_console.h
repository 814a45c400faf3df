// The sysop's view: the screen model drawn with ncurses on the terminal the
// door was started from (CP437 shown as Unicode, 16 colours, flashing), and
// local keys turned into PC key words. [local_console.cc]
#pragma once

#include <cstdint>

#include "door/kit/screen_model.h"

// Opens the console on the controlling terminal (standard input/output);
// false when there is none.
bool console_open();
// Whether terminfo knows the terminal type TERM names, as console_open needs
// it; looks the entry up and sends nothing to the terminal.
bool console_terminal_known();
// Draws what changed in |screen|.
void console_refresh(ScreenModel& screen);
// True when the terminal changed size or came back from a shell, so the
// whole model must be drawn again even though it has not changed.
bool console_wants_redraw();
// Next local key as a PC word (scan code high, character low), or -1.
int console_read_key();
// Descriptor to poll for local keys (-1 when closed).
int console_input_fd();
// Sounds the terminal's bell (a BEL in a display file); nothing when the
// console is closed, as in a silent session.
void console_beep();
// Steps aside for a shell (terminal back to normal) and comes back.
void console_suspend();
void console_resume();
// Ends ncurses and restores the terminal; safe to call twice and from the
// out-of-memory path.
void console_close();
