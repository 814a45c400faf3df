// The kit's side of the caller's character set: the UTF-8 encoder (or the
// 7-bit stand-ins) on the way out, the decoder's state on the way in.
#include "door/screen/charset.h"

#include <string>

#include "cp437/cp437_ascii.h"
#include "door/kit/kit.h"
#include "door/screen/utf8.h"

namespace {

// Two checks on the session's settings, made afresh on each call, choose whether bytes are
// converted or passed on unchanged. The decoder keeps a partly received character between calls,
// so input bytes must arrive in line order.
Utf8Decoder line_decoder;
std::string encoded;  // reused for every send

}  // namespace

bool charset_utf8_caller() {
  return door_control.charset == charset_utf8 &&
         kit_dialect() != Dialect::avatar && !door_control.rip;
}

bool charset_ascii_caller() {
  return door_control.charset == charset_ascii &&
         kit_dialect() != Dialect::avatar && !door_control.rip;
}

// The span must not point into the shared buffer, which is cleared before the bytes are read.
void charset_send(std::span<const unsigned char> bytes) {
  if (charset_ascii_caller()) {
    encoded.clear();
    for (unsigned char byte : bytes) encoded += cp437_ascii(byte);
    kit_send(std::span<const unsigned char>(
        reinterpret_cast<const unsigned char*>(encoded.data()),
        encoded.size()));
    return;
  }
  if (!charset_utf8_caller()) {
    kit_send(bytes);
    return;
  }
  encoded.clear();
  utf8_from_cp437(bytes, encoded);
  kit_send(std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(encoded.data()), encoded.size()));
}

// For a UTF-8 caller "Caf\x82" counts 5, not 4, because 0x82 leaves as C3 A9.
std::size_t charset_sent_size(std::string_view cp437) {
  if (!charset_utf8_caller()) return cp437.size();
  std::size_t size = 0;
  for (char c : cp437) size += utf8_cp437_length(static_cast<unsigned char>(c));
  return size;
}

std::size_t charset_sent_size(unsigned char cp437) {
  return charset_utf8_caller() ? utf8_cp437_length(cp437) : 1;
}

void charset_queue_from_line(unsigned char byte) {
  if (!charset_utf8_caller()) {
    kit_queue_byte(byte, true);
    return;
  }
  // One byte may yield no key or several: E2 and 95 give none, then 94 gives 0xC9.
  const Utf8Keys keys = utf8_decoder_feed(line_decoder, byte);
  for (int i = 0; i < keys.count; ++i) kit_queue_byte(keys.bytes[i], true);
}

void charset_forget_input() { line_decoder = Utf8Decoder(); }
