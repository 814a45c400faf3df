// UTF-8 for callers whose terminal program speaks it: the door's code page
// 437 bytes go out as their Unicode characters, the caller's UTF-8 keys come
// back as code page 437 bytes. Pure: bytes in, bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Appends |byte| as a UTF-8 terminal must receive it: the bytes a terminal
// acts on (NUL, BEL, BS, TAB, LF, FF, CR, ESC) as they are, every other byte
// as the UTF-8 of its code page 437 glyph (so ESC [ ... sequences, all ASCII,
// pass unchanged).
void utf8_append_cp437(unsigned char byte, std::string& out);
// Appends all of |bytes| so.
void utf8_from_cp437(std::span<const unsigned char> bytes, std::string& out);
// Bytes utf8_append_cp437 appends for |byte| (1 to 3).
int utf8_cp437_length(unsigned char byte);

// A caller's UTF-8 keys being put together, kept between reads from the line.
struct Utf8Decoder {
  std::array<unsigned char, 4> pending{};
  uint8_t count = 0;   // bytes of an unfinished character
  uint8_t wanted = 0;  // bytes the character has
};

// The code page 437 bytes one input byte completes (none to four).
struct Utf8Keys {
  std::array<unsigned char, 5> bytes{};
  uint8_t count = 0;
};

// Takes the next byte from the line. A whole character yields one key: its
// code page 437 byte, or '?' when code page 437 has none (a character code
// page 437 shows only in its control range, such as U+263A, is '?' too: its
// byte would be a control key). ASCII yields itself. A malformed byte (one
// that begins nothing, or breaks an unfinished character) yields the bytes
// held and itself as they came, unless it begins a new character.
Utf8Keys utf8_decoder_feed(Utf8Decoder& decoder, unsigned char byte);
// Gives back an unfinished character's bytes as they came, and starts afresh.
Utf8Keys utf8_decoder_flush(Utf8Decoder& decoder);
