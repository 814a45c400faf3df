// The .Z stream decoder: header check, chunked code tables with a fallback to
// narrower codes when memory is short, the code reader and the streaming
// decode into caller-sized pieces.
#include "lzw/lzw.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

LzwState lzw_state;
bool (*lzw_fail_allocation)(char, int, std::size_t) = nullptr;

namespace {

constexpr int magic_first = 0x1F;
constexpr int magic_second = 0x9D;
constexpr int flag_block_mode = 0x80;
constexpr int flag_width_bits = 0x1F;
constexpr int clear_code = 256;
constexpr int chunk_shift = 13;  // lzw_chunk_entries == 1 << chunk_shift
constexpr int chunk_mask = lzw_chunk_entries - 1;
constexpr int smallest_width = 9;
constexpr int largest_width = 16;
static_assert(lzw_chunk_entries == 1 << chunk_shift);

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

int fill(LzwByteSource source, unsigned char* buffer, int length) {
  int stored = 0;
  while (stored < length) {
    int value = source();
    if (value == -1) break;
    buffer[stored++] = static_cast<unsigned char>(value);
  }
  return stored;
}

// Next code of the current width from |s|'s group buffer, starting a new group
// when the width changes, after a clear code, or when the group is used up.
// A group too short for one whole code ends the codes: its bits were never
// written as a code.
inline int32_t get_code(LzwState& s) {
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
    int got = fill(s.byte_source, s.group_buffer, s.code_width);
    s.bit_pos = 0;
    s.bit_end = static_cast<int16_t>(8 * got - (s.code_width - 1));
    if (s.bit_end <= 0) return -1;  // nothing, or less than one code
  }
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

// Ends the stream after invalid data: later reads return -1 without calling
// the byte source.
int16_t fail_stream() {
  lzw_state.byte_source = nullptr;
  lzw_state.first_byte_pending = false;
  lzw_state.stack_top = lzw_state.decode_stack;
  return -1;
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
  return s.table_width;
}

int16_t lzw_open(LzwByteSource source) {
  LzwState& s = lzw_state;
  s.byte_source = nullptr;
  s.first_byte_pending = false;
  s.reset_pending = false;
  s.bit_pos = 0;
  s.bit_end = 0;
  if (!source) return -1;

  if (source() != magic_first) return -1;
  if (source() != magic_second) return -1;
  int flags = source();
  // A stream that ends inside its header, or whose codes would be narrower
  // than 9 bits, is not a compressed stream; saying "too wide" would send the
  // sysop looking for memory instead of a damaged file.
  if (flags < 0) return -1;
  int width = flags & flag_width_bits;
  if (width < smallest_width) return -1;

  int16_t served = lzw_alloc_tables(static_cast<int16_t>(width));
  if (served < width) return served >= smallest_width ? served : 8;

  s.block_mode = (flags & flag_block_mode) != 0;
  s.width_limit = static_cast<int16_t>(width);
  s.code_limit = int32_t{1} << width;
  s.code_width = 9;
  s.width_max_code = 511;
  for (int c = 255; c >= 0; --c) {
    s.prefix_table[0][c] = 0;
    s.suffix_table[0][c] = static_cast<unsigned char>(c);
  }
  s.next_code = s.block_mode ? 257 : 256;
  s.stack_top = s.decode_stack;
  s.byte_source = source;

  int32_t first = get_code(s);
  s.prev_code = first;
  s.cur_code = first;
  s.last_char = static_cast<int16_t>(first);
  s.first_byte_pending = true;
  return 0;
}

int16_t lzw_read(unsigned char* buffer, int16_t count) {
  if (!lzw_state.byte_source) return -1;
  if (!buffer || count <= 0) return 0;

  int n = 0;
  if (lzw_state.first_byte_pending) {
    lzw_state.first_byte_pending = false;
    // A first code of 256 or more would name an entry the stream never
    // made (a leading clear code included).
    if (lzw_state.prev_code >= 256) return fail_stream();
    if (lzw_state.prev_code < 0) return 0;
    buffer[n++] = static_cast<unsigned char>(lzw_state.last_char);
  }
  if (lzw_state.prev_code < 0) return 0;  // the stream held no code at all

  // Work on a copy: byte stores into the stack and the caller's buffer may
  // alias anything, so fields read through the global would be reloaded after
  // every byte. The copy is written back on every way out.
  LzwState s = lzw_state;
  unsigned char* const base = s.decode_stack;
  unsigned char* const stack_end = base + lzw_stack_size;
  unsigned char* sp = s.stack_top;
  uint16_t* prefix[9];
  unsigned char* suffix[8];
  std::memcpy(prefix, s.prefix_table, sizeof prefix);
  std::memcpy(suffix, s.suffix_table, sizeof suffix);
  const bool block_mode = s.block_mode;
  const int32_t code_limit = s.code_limit;

  for (;;) {
    if (sp == base) {
      int32_t code = get_code(s);
      if (code < 0) break;
      if (code == clear_code && block_mode) {
        for (int c = 255; c >= 0; --c) prefix[0][c] = 0;
        s.reset_pending = true;
        s.next_code = 256;
        code = get_code(s);
        if (code < 0) break;
      }
      s.cur_code = code;
      if (code >= s.next_code) {
        if (code > s.next_code) {
          lzw_state = s;
          return fail_stream();
        }
        *sp++ = static_cast<unsigned char>(s.last_char);  // KwKwK: defined by itself
        code = s.prev_code;
      }
      // Entries chain to lower codes only while the stream is sound; a chain
      // longer than the stack (a cycle through entries redefined after a
      // clear, or a string beyond 8000 bytes) is invalid data.
      while (code >= 256) {
        if (sp == stack_end) {
          lzw_state = s;
          return fail_stream();
        }
        *sp++ = suffix[code >> chunk_shift][code & chunk_mask];
        code = prefix[code >> chunk_shift][code & chunk_mask];
      }
      if (sp == stack_end) {
        lzw_state = s;
        return fail_stream();
      }
      s.last_char = code;  // single byte entries stand for themselves
      *sp++ = static_cast<unsigned char>(code);
    }

    int room = count - n;
    int ready = static_cast<int>(sp - base);
    int take = std::min(room, ready);
    unsigned char* out = buffer + n;
    for (int k = 0; k < take; ++k) out[k] = *--sp;
    n += take;
    if (sp != base) break;  // the buffer is full; the rest waits on the stack

    int32_t next = s.next_code;
    if (next < code_limit) {
      prefix[next >> chunk_shift][next & chunk_mask] =
          static_cast<uint16_t>(s.prev_code);
      suffix[next >> chunk_shift][next & chunk_mask] =
          static_cast<unsigned char>(s.last_char);
      s.next_code = next + 1;
    }
    s.prev_code = s.cur_code;
    // With the buffer full the loop still decodes the next string; it waits
    // on the stack for the next call.
  }
  s.stack_top = sp;
  lzw_state = s;
  return static_cast<int16_t>(n);
}
