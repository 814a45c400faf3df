// Code page 437 to UTF-8 for the caller's line, and the caller's UTF-8 keys
// back, following the well-formed byte ranges of UTF-8 (no overlong forms,
// no surrogates, nothing past U+10FFFF).
#include "door/screen/utf8.h"

#include "cp437/cp437.h"
#include "door/screen/control_bytes.h"

namespace {

// Bytes a terminal acts on (NUL too: telnet's CR NUL) stay as they are.
bool acted_on(unsigned char byte) {
  return byte == 0x00 || terminal_acts_on(byte, Dialect::ansi);
}

int encoded_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  return 3;  // code page 437 has nothing beyond the first plane
}

// Lengths of the characters a lead byte begins; 0 when it begins none.
int character_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// True when |byte| may follow |lead| as the second byte of a character.
bool second_fits(unsigned char lead, unsigned char byte) {
  switch (lead) {
    case 0xE0:
      return byte >= 0xA0 && byte <= 0xBF;  // shorter forms are overlong
    case 0xED:
      return byte >= 0x80 && byte <= 0x9F;  // beyond are surrogates
    case 0xF0:
      return byte >= 0x90 && byte <= 0xBF;
    case 0xF4:
      return byte >= 0x80 && byte <= 0x8F;  // beyond is past U+10FFFF
    default:
      return byte >= 0x80 && byte <= 0xBF;
  }
}

void add(Utf8Keys& keys, unsigned char byte) {
  keys.bytes[keys.count++] = byte;
}

unsigned char key_for(const Utf8Decoder& d) {
  char32_t c = d.pending[0] & (0xFF >> (d.wanted + 1));
  for (int i = 1; i < d.wanted; ++i) c = (c << 6) | (d.pending[i] & 0x3F);
  const int byte = cp437_from_unicode(c);
  return byte < 0x80 ? '?' : static_cast<unsigned char>(byte);
}

}  // namespace

void utf8_append_cp437(unsigned char byte, std::string& out) {
  if (byte < 0x80 && (byte >= 0x20 || acted_on(byte)) && byte != 0x7F) {
    out += static_cast<char>(byte);
    return;
  }
  cp437_append_utf8(byte, out);
}

void utf8_from_cp437(std::span<const unsigned char> bytes, std::string& out) {
  for (unsigned char byte : bytes) utf8_append_cp437(byte, out);
}

int utf8_cp437_length(unsigned char byte) {
  if (acted_on(byte)) return 1;
  return encoded_length(cp437_glyphs[byte]);
}

Utf8Keys utf8_decoder_feed(Utf8Decoder& d, unsigned char byte) {
  Utf8Keys keys;
  if (d.count > 0) {
    const bool fits = d.count == 1 ? second_fits(d.pending[0], byte)
                                   : byte >= 0x80 && byte <= 0xBF;
    if (fits) {
      d.pending[d.count++] = byte;
      if (d.count == d.wanted) {
        add(keys, key_for(d));
        d.count = 0;
      }
      return keys;
    }
    keys = utf8_decoder_flush(d);
  }
  if (const int length = character_length(byte)) {
    d.pending[0] = byte;
    d.count = 1;
    d.wanted = static_cast<uint8_t>(length);
  } else {
    add(keys, byte);
  }
  return keys;
}

Utf8Keys utf8_decoder_flush(Utf8Decoder& d) {
  Utf8Keys keys;
  for (int i = 0; i < d.count; ++i) add(keys, d.pending[i]);
  d.count = 0;
  return keys;
}
