// The door's spine: the title screens, the main menu with random reading, the
// shut-down, and the screen hooks the kit calls around the sysop's chat and
// shell.
#pragma once

#include <cstdio>

// The session's data file gazette.dat, opened at start-up beside the index
// and read by every fetch until the shut-down. A refresh renames new news
// files into place; this stream stays on the file that belongs to the index
// the session loaded.
extern FILE* data_file;

// Shows the title display file "gazette" with "Hit any key", then the main
// display file "gazmain", turns the status line on, loads the index and opens
// gazette.dat ("Cannot open data file Gazette.dat": exit code 2), both under
// the news lock, so that they come from the same refresh.
void show_title_screens();

// Waits for r, s, i or q (either case) and runs the choice; returns on q.
void main_menu();

// Releases the headline list, closes every file, clears the screen in grey on
// black and ends the door with exit code 0.
void shut_down();

// Around the sysop's chat and shell: the screen is saved (and cleared before
// a chat), then put back.
void save_screen_hook();
void restore_screen_hook();
