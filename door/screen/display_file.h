// Display files (the door's title and main screens): the file chosen by the
// caller's terminal (.RIP, .AVT, .ANS, .ASC), names matched without regard
// to case as DOS BBS files expect, sent piece by piece with the page-pause
// prompt and the stop and pause keys, and shown locally through the local
// terminal interpreter. What is sent is made ready by display_text: the
// file up to its Ctrl-Z, whole line ends, UTF-8 files in the caller's
// character set.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/fd.h"

// The pause prompt and its colour (bright white on black).
constexpr std::string_view pause_prompt = "Continue? [Y/n/=]";
constexpr unsigned char pause_prompt_colour = 0x0F;

// Path of |name| as it lies on disk: |name| itself when it exists, else the
// entry of its directory (the current one when |name| has none) whose name
// equals the file part without regard to case. Empty when there is none.
std::string display_file_find(std::string_view name);

// Every spelling of |name| in its directory that is a regular file (names
// equal without regard to case), in byte order; empty when there is none.
// Two or more mean one of them is never shown: opening a display file then
// leaves a note for the sysop (kit_sysop_note) naming them all and the one
// used.
std::vector<std::string> display_file_spellings(std::string_view name);

// What door_send_file shows.
struct DisplayChoice {
  UniqueFile file;  // sent to the caller
  std::string path;
  UniqueFile companion;  // shown locally instead, for a RIP file
  std::string companion_path;
  bool rip = false;    // a RIP file: no page pausing
  std::string notice;  // RIP without companion: the name in the local
                       // "Sending RIP file: " notice (upper case)
};

// Chooses and opens the display file for |name| and the caller's terminal
// flags. False when no candidate opens.
bool display_file_choose(std::string_view name, bool rip, bool avatar,
                         bool ansi, DisplayChoice* choice);
