// libFuzzer harness for the caller's UTF-8 keys: any byte stream. The
// decoder must never crash or hold more than a character, never make more
// keys than bytes came, keep every ASCII byte in its place, and give every
// code page 437 byte back from the UTF-8 it is sent as.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/screen/utf8.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  Utf8Decoder decoder;
  std::string keys;
  std::size_t ascii_in = 0, ascii_out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const Utf8Keys k = utf8_decoder_feed(decoder, data[i]);
    check(k.count <= 4);
    check(decoder.count < 4);
    keys.append(reinterpret_cast<const char*>(k.bytes.data()), k.count);
    ascii_in += data[i] < 0x80;
  }
  const Utf8Keys rest = utf8_decoder_flush(decoder);
  keys.append(reinterpret_cast<const char*>(rest.bytes.data()), rest.count);
  check(decoder.count == 0);
  check(keys.size() <= size);
  for (char c : keys) ascii_out += static_cast<unsigned char>(c) < 0x80;
  // '?' stands for characters code page 437 lacks.
  check(ascii_out >= ascii_in);

  // The input as code page 437 text, sent as UTF-8, comes back as it was
  // wherever a terminal shows it (bytes from 0x80 up).
  std::string sent;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] >= 0x80) utf8_append_cp437(data[i], sent);
  std::string back;
  for (char c : sent) {
    const Utf8Keys k =
        utf8_decoder_feed(decoder, static_cast<unsigned char>(c));
    back.append(reinterpret_cast<const char*>(k.bytes.data()), k.count);
  }
  check(decoder.count == 0);
  std::size_t j = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] < 0x80) continue;
    check(j < back.size() && static_cast<unsigned char>(back[j]) == data[i]);
    ++j;
  }
  check(j == back.size());
  return 0;
}
