// The plain walk: lzw_read without the window, every string walked along its
// prefix links onto the decode stack. copy_reversed, the stack's pop, also
// serves the window reader (window.cc) for the strings it has to walk.
// lzw_read (lzw.cc) calls lzw_walk_read when no window could be had.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Pops a whole string: writes the |length| bytes at |stack| to |out| in
// reverse order, sixteen at a time, without a branch for the last 1 to 16.
// It may write up to 15 bytes past |out| + |length| (the caller's buffer has
// the room), and reads only the stack's first max(|length|, 16) bytes.
// Little-endian hosts only: the shifts act on the words' low-address end.
constexpr bool fast_pop = std::endian::native == std::endian::little;
__extension__ typedef unsigned __int128 Word128;

inline void copy_reversed(unsigned char* out, const unsigned char* stack,
                          std::size_t length) {
  uint64_t low, high;
  while (length > 16) {
    length -= 16;
    std::memcpy(&low, stack + length, 8);
    std::memcpy(&high, stack + length + 8, 8);
    high = __builtin_bswap64(high);
    low = __builtin_bswap64(low);
    std::memcpy(out, &high, 8);
    std::memcpy(out + 8, &low, 8);
    out += 16;
  }
  std::memcpy(&low, stack, 8);
  std::memcpy(&high, stack + 8, 8);
  Word128 reversed = Word128{__builtin_bswap64(low)} << 64 | __builtin_bswap64(high);
  reversed >>= 8 * (16 - length);
  std::memcpy(out, &reversed, 16);
}

// lzw_read without the window, on the open stream in lzw_state: the same
// result, or -1 (with the state saved) when the stream holds an invalid
// code; lzw_read then ends the stream.
int16_t lzw_walk_read(unsigned char* buffer, int16_t count);
