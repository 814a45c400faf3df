// The article viewer: the article text's body re-flowed into lines of a
// little over 35 characters, shown in a window sized to the longest line,
// with a pause on a full first page and the rest scrolled in, a window-full
// at a time with a pause after each when the article is longer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The longest line the re-flow builds (its line buffer); a longer word is cut.
constexpr int viewer_line_room = 80;

// The article text as read from its file: carriage returns dropped, a Ctrl-Z
// ends it.
std::string viewer_text_mode(std::string_view bytes);

// The body of an article text: "~" characters at its start are skipped, the
// first "~"-separated part is skipped, and the body runs from there (after the
// run of "~") to the next "~" or the end. Empty when there is no second part.
std::string_view viewer_article_body(std::string_view text);

// Re-flows |body| into lines handed to |emit| in reading order. Line feeds,
// the bytes 0x03 and 0x04 and every other control byte (0x00-0x1F, 0x7F:
// tab, ESC, ...) count as blanks; words are runs of non-blanks. An empty
// line (two line feeds with only blanks or carriage returns between) ends
// the line under way and gives one empty line before the next word; none
// at the body's start or end. A line takes words, one blank between them,
// until it is longer than 35 characters. A word that would make the line
// longer than viewer_line_room first closes the line under way, and a word
// longer than viewer_line_room is cut into pieces of that length. Returns
// the number of lines.
int viewer_wrap(std::string_view body,
                const std::function<void(std::string_view)>& emit);

// Re-flows |body| with the same words and empty lines as viewer_wrap into
// lines of at most |columns| characters (one blank between words; a longer
// word is cut into pieces of |columns|), for callers who read the article as
// plain lines.
// Returns the number of lines.
int viewer_wrap_columns(std::string_view body, size_t columns,
                        const std::function<void(std::string_view)>& emit);

// The whole file behind |file| (from its start) into |*bytes|; false when
// there is no memory for it.
bool viewer_read_whole(FILE* file, std::string* bytes);

// Shows the article that fetch_article left, under the current headline's
// text, and returns the key that closed it (sign-extended). An article that
// the first page and one window-full of scroll-in hold (36 lines from the
// browser, 38 in random reading) pauses once; a longer one pauses at every
// window-full, and Q at a pause after the first closes it at once. From the
// browser
// (|random| 0) the window is centred below row 1; in random reading
// (|random| 1) it stands at the top left. When there is no article text to
// show, "Cannot open article file!" is reported and 'q' is returned, which
// ends random reading.
int16_t show_article(int16_t random);
