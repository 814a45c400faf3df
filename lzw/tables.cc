// Allocation of the decode stack and the chunked code tables for a stream's
// width, falling back to the widest codes the memory serves, and their
// release. The window of recent output (window.cc) is allocated and released
// with them.
#include "lzw/tables.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "lzw/lzw.h"
#include "lzw/window.h"

bool (*lzw_fail_allocation)(char, int, std::size_t) = nullptr;

namespace {

// Prefix entries held for each table width, widest first; every width below
// 13 shares the smallest table.
struct PrefixSize {
  int width;
  int entries;
};
constexpr PrefixSize prefix_sizes[] = {
    {16, 69001},
    {15, 35023},
    {14, 18013},
    {13, 9001},
    {12, 5003},
};

int prefix_entries_for(int width) {
  for (const PrefixSize& size : prefix_sizes)
    if (width >= size.width) return size.entries;
  return prefix_sizes[std::size(prefix_sizes) - 1].entries;
}

// The blocks behind the raw pointers in lzw_state. The state only borrows
// them; these owners release them.
std::unique_ptr<unsigned char[]> stack_block;
std::unique_ptr<uint16_t[]> prefix_chunks[9];
std::unique_ptr<unsigned char[]> suffix_chunks[8];

// Allocates |count| zeroed elements, or null when the test seam or the
// allocator refuses.
template <typename T>
std::unique_ptr<T[]> allocate(char what, int index, std::size_t count) {
  if (lzw_fail_allocation && lzw_fail_allocation(what, index, count * sizeof(T)))
    return nullptr;
  try {
    return std::make_unique<T[]>(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void lzw_free_tables() {
  LzwState& s = lzw_state;
  if (!s.decode_stack) return;
  stack_block.reset();
  s.decode_stack = nullptr;
  s.stack_top = nullptr;
  for (int k = 0; k < 9; ++k) {
    prefix_chunks[k].reset();
    s.prefix_table[k] = nullptr;
    s.prefix_entries[k] = 0;
  }
  for (int k = 0; k < 8; ++k) {
    suffix_chunks[k].reset();
    s.suffix_table[k] = nullptr;
    s.suffix_entries[k] = 0;
  }
  lzw_window_release();
  s.table_width = 0;
  s.byte_source = nullptr;  // a stream cannot outlive its tables
  s.first_byte_pending = false;
}

int16_t lzw_alloc_tables(int16_t width) {
  LzwState& s = lzw_state;
  if (s.decode_stack) return s.table_width;
  // Below 9 bits the suffix table could not even hold the 256 single bytes;
  // the tables are never made smaller than for 9-bit codes.
  int w = std::clamp<int>(width, smallest_width, largest_width);
  s.table_width = static_cast<int16_t>(w);

  stack_block = allocate<unsigned char>('s', 0, lzw_stack_size);
  if (!stack_block) return -1;
  s.decode_stack = stack_block.get();
  s.stack_top = s.decode_stack;

  // An outright failure releases what was had, so that a later open tries
  // again instead of decoding with a table that lacks chunks.
  int n = 1 << w;
  for (int k = 0; k < 8 && n > 0; ++k) {
    int entries = std::min(n, lzw_chunk_entries);
    suffix_chunks[k] = allocate<unsigned char>('u', k, entries);
    if (!suffix_chunks[k]) {
      lzw_free_tables();
      return -1;
    }
    s.suffix_table[k] = suffix_chunks[k].get();
    s.suffix_entries[k] = entries;
    n -= entries;
  }

  int wanted = prefix_entries_for(w);
  int m = wanted;
  for (int k = 0; k < 9 && m > 0; ++k) {
    int entries = std::min(m, lzw_chunk_entries);
    prefix_chunks[k] = allocate<uint16_t>('p', k, entries);
    if (!prefix_chunks[k]) break;
    s.prefix_table[k] = prefix_chunks[k].get();
    s.prefix_entries[k] = entries;
    m -= entries;
  }

  int obtained = wanted - m;
  int served = -1;
  for (const PrefixSize& size : prefix_sizes) {
    if (obtained >= size.entries) {
      served = size.width;
      break;
    }
  }
  if (served < 0) {
    lzw_free_tables();
    return -1;
  }
  if (served < s.table_width) s.table_width = static_cast<int16_t>(served);
  // Codes reach 10 bits even in a stream of 9: its width grows once before
  // the full dictionary stops it.
  lzw_window_allocate(std::size_t{1} << std::max<int>(s.table_width, 10));
  return s.table_width;
}
