// What a display file does to the caller's screen, found from its bytes for
// -CHECK: whether it clears the screen or homes the cursor before it draws,
// how wide it is, and how many line ends the page pause counts in it.
#pragma once

#include <string_view>

#include "door/screen/display_text.h"

struct DisplayShape {
  // The file clears the screen (form feed, ESC [ 2 J) or moves the cursor to
  // the top left (ESC [ H, ESC [ 1 ; 1 H, AVATAR's position 1, 1) before its
  // first character: art not drawn over what the BBS left on the screen.
  bool starts_clear = false;
  // The widest row the file draws, in columns (text, cursor moves forward
  // and to a column, tabs, AVATAR repeats); over 80 wraps on the caller's
  // terminal.
  int columns = 0;
  // The line ends the page pause counts (pieces ending in CR or LF).
  int line_ends = 0;
};

// The shape of display file |file| read as |kind| (what goes out before its
// Ctrl-Z). A RIP file starts clear and has no width or line ends: it is not
// paused and draws graphics.
DisplayShape display_shape(std::string_view file, DisplayKind kind);

// Line ends after which a file is interrupted by the pause prompt for a
// caller whose screen has |screen_length| lines (23 when below 3): a file
// with at least this many is.
int display_lines_before_pause(int screen_length);
