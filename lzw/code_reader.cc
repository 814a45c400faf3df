// The code reader's public calls: lzw_fill (bytes from the byte source) and
// lzw_get_code (the next code of the open stream, through code_reader.h).
#include "lzw/code_reader.h"

#include "lzw/lzw.h"

namespace {

int fill(LzwByteSource source, unsigned char* buffer, int length) {
  int stored = 0;
  while (stored < length) {
    int value = source();
    if (value == -1) break;
    buffer[stored++] = static_cast<unsigned char>(value);
  }
  return stored;
}

}  // namespace

int lzw_fill(unsigned char* buffer, int length) {
  if (!lzw_state.byte_source || !buffer) return 0;
  return fill(lzw_state.byte_source, buffer, length);
}

int32_t lzw_get_code() {
  if (!lzw_state.byte_source) return -1;
  return get_code(lzw_state);
}
