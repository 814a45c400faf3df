// Code page 437 as the sysop's terminal shows it: every byte's glyph as a
// Unicode code point, control range included (the PC screen shows glyphs for
// bytes 1-31 and 127), and the way back for keys typed on a UTF-8 terminal.
// The one table of the project: the door's console and UTF-8 callers, and
// the sysop's tools (which link this file alone, as the cp437 library).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Glyph of each CP437 byte; byte 0 shows as a blank.
extern const std::array<char32_t, 256> cp437_glyphs;

// The CP437 byte for |code_point|, or -1 when code page 437 has none.
// Printable ASCII maps to itself.
int cp437_from_unicode(char32_t code_point);

// Appends the UTF-8 of |byte|'s glyph to |out| (1 to 3 bytes; byte 0 as a
// blank, control bytes as their glyphs, so nothing here drives a terminal).
void cp437_append_utf8(unsigned char byte, std::string& out);
