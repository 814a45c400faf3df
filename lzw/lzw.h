// The .Z stream decoder (Unix compress, LZW, 9 to 16 bit codes). One decoder
// state with program lifetime; input arrives one byte at a time from a byte
// source, output leaves in caller-sized pieces. Beside the code tables it
// keeps, when memory allows, a window of recent output from which a code's
// string is copied instead of walked.
#pragma once

#include <cstddef>
#include <cstdint>

// Gives the next input byte 0..255, or -1 at the end (and on every later call).
using LzwByteSource = int (*)();

constexpr int lzw_stack_size = 8000;
constexpr int lzw_chunk_entries = 8192;

struct LzwState {
  LzwByteSource byte_source;
  bool block_mode;
  int16_t width_limit;
  int32_t code_limit;
  int16_t table_width;
  unsigned char* decode_stack;           // null until the tables exist
  uint16_t* prefix_table[9];             // chunks of at most 8192 entries
  unsigned char* suffix_table[8];
  int32_t prefix_entries[9];             // entries held by each chunk
  int32_t suffix_entries[8];
  int16_t code_width;
  int32_t width_max_code;
  int32_t next_code;
  bool reset_pending;
  int32_t prev_code;
  int32_t cur_code;
  int16_t last_char;
  unsigned char* stack_top;
  bool first_byte_pending;
  unsigned char group_buffer[16];
  int16_t bit_pos;
  int16_t bit_end;
  unsigned char* window;  // recent output; null: strings are walked
};

extern LzwState lzw_state;

// Opens a stream read from |source|: 0 open; -1 not a .Z stream (bad magic);
// otherwise the width the tables can serve (9..16), or 8 when that is below 9
// or no tables could be had.
int16_t lzw_open(LzwByteSource source);

// Fills |buffer| with up to |count| (1..32767) decoded bytes. Returns the
// number placed (fewer than |count| once the stream has ended, then 0), or -1
// when no stream is open or the stream holds an invalid code.
int16_t lzw_read(unsigned char* buffer, int16_t count);

// Next code of the current width, or -1 when no whole code remains.
int32_t lzw_get_code();

// Reads up to |length| bytes from the byte source into |buffer|, stopping at
// the first -1; returns how many were stored.
int lzw_fill(unsigned char* buffer, int length);

// Makes sure the tables exist; returns the width they serve (may be less than
// |width|), or -1 when not even the smallest tables could be had.
int16_t lzw_alloc_tables(int16_t width);

// Releases the stack and both tables; the next open allocates afresh.
void lzw_free_tables();

// Test seam: when set, the allocation of a block of |bytes| fails when it
// returns true. |what| is 's' (stack), 'u' (suffix chunk), 'p' (prefix
// chunk), 'w' (the window of recent output) or 'c' (where each code's string
// lies in it); |index| is the chunk's number (0 for the others). The stack
// and the chunks are asked for one by one also when they share one block.
// Without the window or the code positions the decoder walks every string,
// with the same output.
extern bool (*lzw_fail_allocation)(char what, int index, std::size_t bytes);

// The longest string one code may stand for, in bytes, and so the size of
// the decode stack: lzw_stack_size, the door's limit (a longer string is
// invalid data), unless set otherwise before the tables are allocated. It is
// taken between lzw_stack_size and 65536, which no string of a .Z stream
// exceeds: a general .Z tool sets 65536 and decodes every stream compress
// decodes.
extern std::size_t lzw_longest_string;

// Test seam: the bytes of recent output the window keeps (at least 65536;
// default 2 MiB), taken when the tables are allocated. A small window lets
// tests slide it often.
extern std::size_t lzw_window_bytes;
