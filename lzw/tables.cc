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
std::size_t lzw_longest_string = lzw_stack_size;
std::size_t lzw_tables_stack_bytes = lzw_stack_size;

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
//
// The stack and the chunks are carved from one block when the allocator
// gives it: a large block is fresh pages of the system's, touched only as
// far as a stream makes entries, where chunks allocated one by one would
// each touch a page for the allocator's bookkeeping, which is most of a
// short run's set-up. Without the block each is allocated alone.
//
// The owners last as long as the program and are not destroyed at its exit:
// the system takes the pages back at once there, and giving the blocks back
// one by one first would cost a short run more than its decoding.
struct Owners {
  std::unique_ptr<unsigned char[]> one_block;
  std::size_t one_block_size = 0;
  std::size_t one_block_used = 0;
  std::unique_ptr<unsigned char[]> stack_block;
  std::unique_ptr<uint16_t[]> prefix_chunks[9];
  std::unique_ptr<unsigned char[]> suffix_chunks[8];
};
Owners& owners = *new Owners;

constexpr std::size_t carve_unit = 16;
constexpr std::size_t carved(std::size_t bytes) {
  return (bytes + carve_unit - 1) / carve_unit * carve_unit;
}

// Gets the block for |bytes| of stack and chunks, or none.
void allocate_one_block(std::size_t bytes) {
  owners.one_block_used = 0;
  owners.one_block_size = 0;
  try {
    owners.one_block = std::make_unique_for_overwrite<unsigned char[]>(bytes);
    owners.one_block_size = bytes;
  } catch (const std::bad_alloc&) {
    owners.one_block.reset();
  }
}

// Allocates |count| elements into |owner|, or carves them from the one
// block, or gives null when the test seam (asked as for an allocation of
// their own) or the allocator refuses. They are not cleared: every entry a
// walk reads was made by the stream first, so pages are touched only as
// far as the stream makes entries, which keeps a short run short.
template <typename T>
T* allocate(char what, int index, std::size_t count,
            std::unique_ptr<T[]>& owner) {
  std::size_t bytes = count * sizeof(T);
  if (lzw_fail_allocation && lzw_fail_allocation(what, index, bytes))
    return nullptr;
  Owners& o = owners;
  if (o.one_block && o.one_block_size - o.one_block_used >= carved(bytes)) {
    // The chunks from the block's start, the stack from its end: the first
    // page, which the allocator touches, then holds the first entries.
    // An array of bytes provides the storage for the elements.
    std::size_t at = o.one_block_used;
    if (what == 's') {
      o.one_block_size -= carved(bytes);
      at = o.one_block_size;
    } else {
      o.one_block_used += carved(bytes);
    }
    return reinterpret_cast<T*>(o.one_block.get() + at);
  }
  try {
    owner = std::make_unique_for_overwrite<T[]>(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return owner.get();
}

}  // namespace

void lzw_free_tables() {
  LzwState& s = lzw_state;
  if (!s.decode_stack) return;
  owners.one_block.reset();
  owners.one_block_size = 0;
  owners.one_block_used = 0;
  owners.stack_block.reset();
  s.decode_stack = nullptr;
  s.stack_top = nullptr;
  for (int k = 0; k < 9; ++k) {
    owners.prefix_chunks[k].reset();
    s.prefix_table[k] = nullptr;
    s.prefix_entries[k] = 0;
  }
  for (int k = 0; k < 8; ++k) {
    owners.suffix_chunks[k].reset();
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

  lzw_tables_stack_bytes = std::clamp<std::size_t>(
      lzw_longest_string, lzw_stack_size, longest_string_max);
  int wanted = prefix_entries_for(w);
  allocate_one_block(carved(lzw_tables_stack_bytes) +
                     carved(std::size_t{1} << w) +
                     carved(std::size_t(wanted) * sizeof(uint16_t)) +
                     8 * carve_unit);
  s.decode_stack =
      allocate<unsigned char>('s', 0, lzw_tables_stack_bytes,
                              owners.stack_block);
  if (!s.decode_stack) {
    owners.one_block.reset();
    return -1;
  }
  s.stack_top = s.decode_stack;

  // An outright failure releases what was had, so that a later open tries
  // again instead of decoding with a table that lacks chunks.
  int n = 1 << w;
  for (int k = 0; k < 8 && n > 0; ++k) {
    int entries = std::min(n, lzw_chunk_entries);
    s.suffix_table[k] =
        allocate<unsigned char>('u', k, entries, owners.suffix_chunks[k]);
    if (!s.suffix_table[k]) {
      lzw_free_tables();
      return -1;
    }
    s.suffix_entries[k] = entries;
    n -= entries;
  }

  int m = wanted;
  for (int k = 0; k < 9 && m > 0; ++k) {
    int entries = std::min(m, lzw_chunk_entries);
    s.prefix_table[k] =
        allocate<uint16_t>('p', k, entries, owners.prefix_chunks[k]);
    if (!s.prefix_table[k]) break;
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
  lzw_window_allocate(std::size_t{1} << std::max<int>(s.table_width, 10),
                      lzw_tables_stack_bytes);
  return s.table_width;
}
