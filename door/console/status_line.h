// The sysop's status line on local rows 24 and 25: pages 0-7 (caller, time,
// line, terminal, flags; a page of sysop keys), 8 = none. [status_line.cc]
#pragma once

// Draws the page door_control.status_page shows into rows 24-25 of the local
// screen (nothing for page 8). Called when a shown value changes, e.g. each
// minute of the caller's time.
void status_line_draw();

// Shows |text| (a few words, e.g. why a sysop key did nothing) on the caller
// page's second row, in the flag colour, until another note replaces it.
void status_line_note(const char* text);
