// Opening afresh and the in-memory byte source.
#include "lzw/open.h"

#include <cstddef>

#include "lzw/lzw.h"

namespace {

// The stream lzw_open_memory reads: the decoder's byte source takes no
// argument, so its context lives here.
std::span<const unsigned char> memory;
std::size_t memory_at = 0;

int memory_byte() {
  return memory_at < memory.size() ? memory[memory_at++] : -1;
}

bool memory_rewind() {
  memory_at = 0;
  return true;
}

}  // namespace

int16_t lzw_open_fresh(int (*source)(), bool (*rewind)()) {
  int16_t opened = lzw_open(source);
  if (opened > 0 && lzw_state.decode_stack && rewind()) {
    lzw_free_tables();
    opened = lzw_open(source);
  }
  return opened;
}

int16_t lzw_open_memory(std::span<const unsigned char> stream) {
  memory = stream;
  memory_at = 0;
  return lzw_open_fresh(memory_byte, memory_rewind);
}
