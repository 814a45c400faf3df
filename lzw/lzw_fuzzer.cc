// libFuzzer harness for the .Z decoder: the input is fed as the compressed
// stream, once as it is and once behind a sound header, and read in pieces of
// changing size, by the decoder with its window of recent output (kept small,
// so that it slides often) and by the one that walks every string. Besides
// "no crash, no sanitizer report" it checks that the piece sizes never change
// the decoded bytes and that both decoders give the same results.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lzw/lzw.h"

namespace {

const uint8_t* input_data = nullptr;
std::size_t input_size = 0;
std::size_t input_pos = 0;

int input_source() {
  return input_pos < input_size ? input_data[input_pos++] : -1;
}

unsigned char buffer[32767];

struct Result {
  bool opened = false;
  bool failed = false;
  std::string text;
};

// Decodes |data| reading pieces whose sizes come from |pattern|.
Result decode(const uint8_t* data, std::size_t size, uint32_t pattern) {
  static const int sizes[] = {1, 2, 3, 7, 16, 17, 100, 1024, 4095, 32767};
  input_data = data;
  input_size = size;
  input_pos = 0;
  Result r;
  if (lzw_open(input_source) != 0) return r;
  r.opened = true;
  for (uint32_t step = 0;; ++step) {
    int count = pattern == 0 ? 1 : sizes[(pattern >> (step % 29)) % 10];
    int got = lzw_read(buffer, static_cast<int16_t>(count));
    if (got < -1 || got > count) __builtin_trap();
    if (got < 0) {
      r.failed = true;
      // An abandoned stream stays closed.
      if (lzw_read(buffer, 1) != -1) __builtin_trap();
      return r;
    }
    r.text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(got));
    if (got < count) break;
  }
  if (lzw_read(buffer, 100) != 0) __builtin_trap();  // ended for good
  return r;
}

// Reading one byte at a time and in other pieces gives the same bytes; a
// failure comes at the same code, and the failing read keeps its bytes back.
// Returns the reading in other pieces.
Result check(const uint8_t* data, std::size_t size, uint32_t pattern) {
  Result one = decode(data, size, 0);
  Result other = decode(data, size, pattern);
  if (one.opened != other.opened || one.failed != other.failed) __builtin_trap();
  if (one.failed ? one.text.compare(0, other.text.size(), other.text) != 0
                 : one.text != other.text)
    __builtin_trap();
  return other;
}

int fail_at_index = -1;
bool without_window = false;
bool fail_allocation(char what, int index, std::size_t) {
  return (what == 'p' && index == fail_at_index) ||
         (what == 'w' && without_window);
}

}  // namespace

// First byte: bit 7 has the input's own header size the tables (bit 6 then
// also has prefix chunk 1 + (bits 0-2) fail, for narrower tables), else they
// are sized for 16 bits first; the other bits pick the piece sizes and the
// flag byte of the added header (bit 3 block mode, bits 0-2 the width less
// 9). The rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  uint8_t mode = data[0];
  ++data;
  --size;
  uint32_t pattern = 0x9E3779B9u * (mode + 1u);
  std::vector<uint8_t> behind_header = {0x1F, 0x9D,
                                        static_cast<uint8_t>((mode & 0x08 ? 0x80 : 0) | (9 + mode % 8))};
  behind_header.insert(behind_header.end(), data, data + size);

  Result results[2][2];
  for (int walked = 0; walked < 2; ++walked) {
    lzw_free_tables();
    lzw_window_bytes = 65536;
    without_window = walked == 1;
    fail_at_index = (mode & 0xC0) == 0xC0 ? 1 + (mode & 7) : -1;
    lzw_fail_allocation = fail_allocation;
    if (!(mode & 0x80)) {
      static const uint8_t widest[] = {0x1F, 0x9D, 0x90};
      decode(widest, sizeof widest, 0);  // tables for every width
    }
    if ((lzw_state.window != nullptr) == walked && lzw_state.decode_stack)
      __builtin_trap();
    results[walked][0] = check(data, size, pattern);
    results[walked][1] =
        check(behind_header.data(), behind_header.size(), pattern ^ 0x5555u);
    lzw_fail_allocation = nullptr;
  }
  for (int k = 0; k < 2; ++k) {
    const Result& copied = results[0][k];
    const Result& walked = results[1][k];
    if (copied.opened != walked.opened || copied.failed != walked.failed ||
        copied.text != walked.text)
      __builtin_trap();
  }
  return 0;
}
