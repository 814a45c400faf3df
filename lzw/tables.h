// The decoder's code tables, as every part of it reads them: the constants
// of the code space, and a view of the table chunks through which a string's
// walk reads an entry with one add. tables.cc allocates the chunks (with the
// fallback to narrower codes) and, beside them, asks window.cc for the
// window; walk.cc and window.cc read and write entries through Tables, and
// lzw.cc sets up the single-byte entries when a stream opens.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzw/lzw.h"

constexpr int clear_code = 256;
constexpr int chunk_shift = 13;  // lzw_chunk_entries == 1 << chunk_shift
constexpr int chunk_mask = lzw_chunk_entries - 1;
constexpr int smallest_width = 9;
constexpr int largest_width = 16;
static_assert(lzw_chunk_entries == 1 << chunk_shift);
// No string of a .Z stream is longer: each entry adds one byte to another.
constexpr std::size_t longest_string_max = 65536;

// The decode stack's size, the longest string the tables were allocated for
// (lzw_longest_string as it was then).
extern std::size_t lzw_tables_stack_bytes;

// The chunk addresses of both tables, copied out of the state for a read.
//
// The walks address an entry as one base per chunk plus the whole code: each
// base is the chunk's address less its first entry's offset, held as an
// integer (a pointer to before a chunk would be invalid), so that a walk
// step needs no masking of the code.
struct Tables {
  uint16_t* prefix[8];
  unsigned char* suffix[8];
  uintptr_t prefix_base[8];
  uintptr_t suffix_base[8];
};

inline void set_bases(Tables& t) {
  for (uint32_t k = 0; k < 8; ++k) {
    t.prefix_base[k] = reinterpret_cast<uintptr_t>(t.prefix[k]) -
                       uintptr_t{k} * lzw_chunk_entries * sizeof(uint16_t);
    t.suffix_base[k] = reinterpret_cast<uintptr_t>(t.suffix[k]) -
                       uintptr_t{k} * lzw_chunk_entries;
  }
}

inline unsigned char suffix_of(const Tables& t, uint32_t code) {
  return *reinterpret_cast<const unsigned char*>(t.suffix_base[code >> chunk_shift] + code);
}

inline uint32_t prefix_of(const Tables& t, uint32_t code) {
  return *reinterpret_cast<const uint16_t*>(t.prefix_base[code >> chunk_shift] +
                                            uintptr_t{code} * sizeof(uint16_t));
}
