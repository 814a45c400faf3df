// The streaming API: the decoder's one state, lzw_open (header check, tables
// for the stream's width, the first code) and lzw_read, which hands each
// call to the window reader (window.cc) when there is a window, else to the
// plain walk (walk.cc), and ends the stream when either meets an invalid
// code. The tables come from tables.cc, the codes from code_reader.h.
#include "lzw/lzw.h"

#include "lzw/code_reader.h"
#include "lzw/tables.h"
#include "lzw/walk.h"
#include "lzw/window.h"

LzwState lzw_state;

namespace {

constexpr int magic_first = 0x1F;
constexpr int magic_second = 0x9D;
constexpr int flag_block_mode = 0x80;
constexpr int flag_width_bits = 0x1F;

// Ends the stream after invalid data: later reads return -1 without calling
// the byte source.
int16_t fail_stream() {
  lzw_state.byte_source = nullptr;
  lzw_state.first_byte_pending = false;
  lzw_state.stack_top = lzw_state.decode_stack;
  return -1;
}

}  // namespace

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
  lzw_window_forget_entries(s.next_code);  // the last stream's entries
  s.next_code = s.block_mode ? 257 : 256;
  s.stack_top = s.decode_stack;
  lzw_window_drop_pending();  // what an abandoned stream left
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
  int16_t got = lzw_state.window ? lzw_window_read(buffer, count)
                                 : lzw_walk_read(buffer, count);
  return got < 0 ? fail_stream() : got;
}
