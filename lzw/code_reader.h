// The code reader: codes of the current width taken from groups of up to
// sixteen input bytes, as compress writes them (a group ends at a width
// change and at a clear). Both readers (walk.cc, window.cc) take their codes
// from a copy of the group in locals and call start_group or get_code here
// whenever a code needs a new group; lzw_get_code (code_reader.cc) is the
// same for the state's own group.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "lzw/lzw.h"

// Reads up to |length| bytes from |source| as lzw_fill does, into |low|
// (bytes 0 to 7) and |high| (8 to 15); returns how many came. Unrolled for
// each length: the byte source's calls are most of the cost of a group.
template <int length>
inline int fill_words(LzwByteSource source, uint64_t& low, uint64_t& high) {
  int stored = 0;
#pragma GCC unroll 16
  for (int k = 0; k < length; ++k) {
    int value = source();
    if (value == -1) break;
    uint64_t byte = static_cast<unsigned char>(value);
    if (k < 8)
      low |= byte << 8 * k;
    else
      high |= byte << 8 * (k - 8);
    ++stored;
  }
  return stored;
}

// Reads up to |length| (at most 16) bytes from |source| as lzw_fill does,
// into |group| and, when not null, |copy|. The bytes are gathered in two
// words and stored whole: a group read back as words right after sixteen
// single-byte stores would wait for them to reach the cache.
inline int fill_group(LzwByteSource source, unsigned char* group,
                      unsigned char* copy, int length) {
  uint64_t low = 0;  // bytes 0 to 7, in registers
  uint64_t high = 0;
  int stored;
  switch (length) {
    case 9:
      stored = fill_words<9>(source, low, high);
      break;
    case 10:
      stored = fill_words<10>(source, low, high);
      break;
    case 11:
      stored = fill_words<11>(source, low, high);
      break;
    case 12:
      stored = fill_words<12>(source, low, high);
      break;
    case 13:
      stored = fill_words<13>(source, low, high);
      break;
    case 14:
      stored = fill_words<14>(source, low, high);
      break;
    case 15:
      stored = fill_words<15>(source, low, high);
      break;
    default:
      stored = fill_words<16>(source, low, high);
      break;
  }
  for (unsigned char* to : {group, copy}) {
    if (!to) continue;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(to, &low, 8);
      std::memcpy(to + 8, &high, 8);
    } else {
      for (int i = 0; i < 16; ++i)
        to[i] = static_cast<unsigned char>((i < 8 ? low : high) >> 8 * (i & 7));
    }
  }
  return stored;
}

// Starts a new code group when the next code needs one: when the width
// changes, after a clear code, or when the group is used up. False when no
// whole code remains: a group too short for one whole code ends the codes,
// its bits were never written as a code. A new group is also stored at
// |copy| when that is not null.
inline bool start_group(LzwState& s, unsigned char* copy = nullptr) {
  if (s.reset_pending || s.bit_pos >= s.bit_end ||
      s.next_code > s.width_max_code) {
    if (s.next_code > s.width_max_code) {
      ++s.code_width;
      s.width_max_code = s.code_width == s.width_limit
                             ? s.code_limit
                             : (int32_t{1} << s.code_width) - 1;
    }
    if (s.reset_pending) {
      s.code_width = 9;
      s.width_max_code = 511;
      s.reset_pending = false;
    }
    int got = fill_group(s.byte_source, s.group_buffer, copy, s.code_width);
    s.bit_pos = 0;
    s.bit_end = static_cast<int16_t>(8 * got - (s.code_width - 1));
  }
  return s.bit_end > 0 && s.bit_pos < s.bit_end;
}

// Next code of the current width from |s|'s group buffer, or -1. A new
// group is also stored at |copy| when that is not null.
inline int32_t get_code(LzwState& s, unsigned char* copy = nullptr) {
  if (!start_group(s, copy)) return -1;
  // A code spans at most three bytes. The third is taken only from inside the
  // buffer: where the index would pass its end, the code needs two bytes and
  // the stand-in is masked away.
  int i = s.bit_pos >> 3;
  int r = s.bit_pos & 7;
  const unsigned char* g = s.group_buffer;
  uint32_t bits = g[i] | uint32_t{g[i + 1]} << 8 |
                  uint32_t{g[std::min(i + 2, 15)]} << 16;
  s.bit_pos = static_cast<int16_t>(s.bit_pos + s.code_width);
  return static_cast<int32_t>((bits >> r) & ((uint32_t{1} << s.code_width) - 1));
}

// Four bytes of a code group as a little-endian number.
inline uint32_t load_le32(const unsigned char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    return word;
  } else {
    return bytes[0] | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
  }
}
