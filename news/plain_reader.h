// The news for callers whose terminal has neither ANSI nor AVATAR (screen
// readers, simple terminals): the menu's choices as plain lines instead of
// windows such a terminal cannot show. Nothing here sends an escape code,
// an AVATAR command or a cursor move; prompts are erased with backspaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// True for a caller with neither ANSI nor AVATAR.
bool plain_caller();

// The caller's screen length in lines: the kit's (the drop file's, 23 when
// it gives none), or 24 when that is below 5 or above 200.
int plain_screen_lines();

// The headlines as numbered lines, a screen at a time, under the prompt
// "Number to read, Enter for more, P back, Q quit: ". A number and Enter
// shows that article, then the same screen of headlines again; Enter alone
// the next screen (after the last, the first again), P the one before, Q
// returns.
void plain_browse_headlines();

// Shows the article that fetch_article left: the headline, a blank line and
// the text in lines of at most 79 characters, "-- More --" at each full
// screen (Q there stops the article), then "Hit any key" (in random reading
// "Hit any key, Q stops"). Returns the key that closed it ('q' when Q
// stopped it at a More prompt, or when there is no article text).
int16_t plain_show_article(bool random = false);

// Random reading: articles one after another until one is closed with q or
// Q. The index must hold records.
void plain_random_reading();

// The instructions page for plain callers: instruct.asc when the door
// directory holds one (its first 16384 bytes), else instruct.txt's text (its
// first 559 bytes, as the window shows), without colour descriptions, a
// "-- More --" at each full screen, then "Hit any key" unless the page's
// last line asks for a key itself ("Any key goes on.").
void plain_instructions();

// Takes |prompt| back with backspaces and ends the line, so what follows
// starts in column 1 whatever the terminal does with a form feed.
void plain_take_back(std::string_view prompt);

// |text| fit for a plain terminal: control bytes (an escape code's ESC
// among them) become blanks.
std::string plain_text(std::string_view text);

// |text| without its colour descriptions (text between two backquotes); an
// unclosed one hides the rest, as it does on the instructions window.
std::string plain_without_descriptions(std::string_view text);
