// The .Z stream decoder: header check, chunked code tables with a fallback to
// narrower codes when memory is short, the code reader and the streaming
// decode into caller-sized pieces, which walks the strings of up to eight
// codes of a group side by side.
#include "lzw/lzw.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

LzwState lzw_state;
bool (*lzw_fail_allocation)(char, int, std::size_t) = nullptr;
std::size_t lzw_window_bytes = std::size_t{2} << 20;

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

void set_bases(Tables& t) {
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

// Writes the |length| bytes at |from| to |out| sixteen at a time; it reads
// and writes up to 15 bytes past them.
inline void copy_forward(unsigned char* out, const unsigned char* from,
                         std::size_t length) {
  while (length > 16) {
    std::memcpy(out, from, 16);
    out += 16;
    from += 16;
    length -= 16;
  }
  std::memcpy(out, from, 16);
}

// Strings walked side by side. Each lane has a share of the decode stack
// and its string grows downward from the share's end, so that it lies in
// forward order at |start| when the walk is done; the stack's last 16 bytes
// stay out of the shares, for the copies' reads past a string's end.
// |code| holds the codes the walks start from; afterwards |first| and
// |length| describe each string, or, when a walk gave up, lane 0's
// |length| bytes so far lie at the stack's start as a lone string's do
// (reversed), and |code|[0] is the code to go on from.
constexpr int max_lanes = 8;
struct Lanes {
  uint32_t code[max_lanes];
  uint32_t first[max_lanes];  // each string's first byte
  unsigned char* start[max_lanes];
  std::size_t length[max_lanes];
  std::size_t total;
};

enum class WalkResult { done, gave_up };

// Walks |lanes| strings at once; lane 0 holds |held| bytes already at the
// stack's start (the self-defining case pushes one). Every step pushes a
// byte in every lane: a lane whose walk has ended first pushes its first
// byte and then filler (the literal entries link to code 0, whose byte is
// 0), so no lane needs a branch or a select. Gives up when the strings
// outgrow their shares or, when |guarded|, a later lane reaches an entry at
// or above |next_code|; the caller then goes on with lane 0 alone, which
// then has the whole stack, so nothing is lost.
//
// Unguarded walks rely on every chain running to lower codes. Only an entry
// 256 made after a clear can link upward, and a chain can only reach it when
// the first code after that clear was 256 itself; the caller guards then.
template <int lanes, bool guarded>
WalkResult walk_lanes(const Tables& t, Lanes& l, unsigned char* base,
                      std::size_t held, uint32_t next_code) {
  constexpr std::size_t share = (lzw_stack_size - 16) / lanes;
  // All lanes push in step, so one position serves them all: lane j pushes
  // at |at| + j * share. Lane 0's held byte moves to the end of its share;
  // the other lanes leave as many bytes free at theirs.
  unsigned char* const end0 = base + share;
  if (held) end0[-1] = base[0];
  unsigned char* at = end0 - 1 - held;
  uint32_t code[lanes];
  std::size_t idle[lanes];  // steps after the walk ended
  for (int j = 0; j < lanes; ++j) {
    code[j] = l.code[j];
    idle[j] = 0;
  }
  for (;;) {
    uint32_t any = 0;
    bool upward = false;
    for (int j = 0; j < lanes; ++j) {
      any |= code[j];
      if (guarded && j > 0) upward |= code[j] >= next_code;
    }
    if (any < 256) break;
    if (upward || at == base) {
      // Lane 0 as it stands: still walking, or ended with its first byte
      // pushed already or still in hand. Its bytes go to the stack's start
      // in the order a lone walk leaves them.
      std::size_t steps = static_cast<std::size_t>(end0 - 1 - held - at);
      std::size_t length = held + steps - idle[0];
      if (idle[0] > 0) code[0] = end0[-1 - static_cast<std::ptrdiff_t>(length)];
      std::reverse(end0 - length, end0);
      std::memmove(base, end0 - length, length);
      l.length[0] = length;
      l.code[0] = code[0];
      return WalkResult::gave_up;
    }
    for (int j = 0; j < lanes; ++j) {
      at[share * j] = suffix_of(t, code[j]);
      idle[j] += (code[j] - 256) >> 31;  // 1 below 256 (codes are 16-bit)
      code[j] = prefix_of(t, code[j]);
    }
    --at;
  }
  l.total = 0;
  std::size_t steps = static_cast<std::size_t>(end0 - 1 - held - at);
  for (int j = 0; j < lanes; ++j) {
    at[share * j] = static_cast<unsigned char>(code[j]);  // a last first byte, or filler
    std::size_t length = held + steps - idle[j] + 1;  // lanes above 0: less the gap
    unsigned char* end = end0 + share * j - (j == 0 ? 0 : held);
    if (j > 0) length -= held;
    l.start[j] = end - length;
    l.first[j] = l.start[j][0];
    l.length[j] = length;
    l.total += length;
  }
  return WalkResult::done;
}

// Ends the stream after invalid data: later reads return -1 without calling
// the byte source.
int16_t fail_stream() {
  lzw_state.byte_source = nullptr;
  lzw_state.first_byte_pending = false;
  lzw_state.stack_top = lzw_state.decode_stack;
  return -1;
}

// ---------------------------------------------------------------------------
// The window of recent output.
//
// Every string the decoder produces is written once into the window, and
// each code remembers where its string last appeared there and how long it
// is; decoding a code is then one copy from earlier output instead of a walk
// along its prefix links. A new entry is the previous string and the first
// byte of the current one, which follows it in the window: it lies where the
// previous string starts, one byte longer. The self-defining code (the
// string of the previous code and its own first byte) is a copy of the
// previous string that overlaps the byte after it. The window slides; a code
// whose string slid out of it is walked as before and remembered at its new
// place.
//
// An entry made right after a clear code (entry 256 in block mode) links to
// a code of before the clear, which the stream goes on to redefine; so a
// string through it changes as the dictionary refills. Such entries, and
// every entry built on them, have no fixed length and are always walked.

// Where a code's string lies: its first byte's output position (the
// window's first byte is at |base|, which starts at |position_bias|), and
// its length, 0 for a string that is always walked.
//
// The short way takes a code's string from the window when its span lies
// there, without asking whether the code is a made entry: every code that
// is not one has a span that lies nowhere. The bias makes the zeroed span
// of a fresh block lie nowhere too; a clear and the open of a new stream
// zero the spans of the entries that they forget, and the clear code's span
// (block mode) lies nowhere as long as it is the clear code.
struct CodeSpan {
  uint32_t at;
  uint32_t length;
};

// Stores the span (|at|, |length|) at |to| as one 8-byte word: a span is
// read back whole, and a read that takes parts of two stores waits for both
// to reach the cache.
inline void put_span(CodeSpan* to, uint32_t at, uint32_t length) {
  uint64_t word;
  if constexpr (std::endian::native == std::endian::little)
    word = at | uint64_t{length} << 32;
  else
    word = uint64_t{at} << 32 | length;
  std::memcpy(to, &word, sizeof word);
}

// A position no window reaches.
constexpr uint32_t nowhere = 0xFFFFFFFF;
// Room after the window's end for one call's output and one more string
// (with the copies' overrun).
constexpr std::size_t window_tail = 32768 + lzw_stack_size + 64;
// The output position of the first byte the window ever holds; positions
// are rebased to it before they come near 2^32. A span at 0 (a zeroed one)
// then lies nowhere.
constexpr uint32_t position_bias = uint32_t{1} << 31;
constexpr uint32_t rebase_from = position_bias + (uint32_t{1} << 30);

// The spans come zeroed from calloc: a large block is then fresh pages of
// the system's, which a short run of the door or the tool never touches
// beyond the few codes it uses.
struct FreeSpans {
  void operator()(CodeSpan* spans) const { std::free(spans); }
};

struct Window {
  std::unique_ptr<unsigned char[]> bytes;
  std::unique_ptr<CodeSpan[], FreeSpans> spans;
  std::size_t span_count = 0;
  std::size_t slide_from = 0;  // a call that starts beyond this slides first
  std::size_t keep = 0;        // bytes kept when it slides
  uint32_t base = 0;           // output position of bytes[0]
  std::size_t end = 0;         // the output so far ends here
  std::size_t delivered = 0;   // bytes up to here went to the caller
  // The strings of prev_code and cur_code where they were just produced
  // (cur's while it is still being delivered), with their lengths, or 0
  // for a string that is always walked.
  std::size_t prev_at = 0;
  uint32_t prev_length = 0;
  std::size_t cur_at = 0;
  uint32_t cur_length = 0;
};

Window window;

// Makes the entries from 256 below |next_code| lie nowhere: their codes are
// no longer made entries.
void forget_entries(int32_t next_code) {
  std::size_t made = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<int32_t>(next_code, 256)),
      window.span_count);
  if (window.spans && made > 256)
    std::memset(static_cast<void*>(window.spans.get() + 256), 0,
                (made - 256) * sizeof(CodeSpan));
}

void release_window() {
  window.bytes.reset();
  window.spans.reset();
  window.span_count = 0;
  lzw_state.window = nullptr;
}

// Allocates the window for codes below |codes| when memory allows; without
// it the decoder walks every string.
void allocate_window(std::size_t codes) {
  release_window();
  std::size_t kept = std::max<std::size_t>(lzw_window_bytes, 65536);
  std::size_t size = kept + window_tail;
  if (lzw_fail_allocation && lzw_fail_allocation('w', 0, size)) return;
  try {
    window.bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!lzw_fail_allocation ||
      !lzw_fail_allocation('c', 0, codes * sizeof(CodeSpan)))
    window.spans.reset(
        static_cast<CodeSpan*>(std::calloc(codes, sizeof(CodeSpan))));
  if (!window.spans) {
    release_window();
    return;
  }
  window.span_count = codes;
  // Entries from 256 on are made before any code names them.
  for (std::size_t c = 0; c < 256; ++c) window.spans[c] = {nowhere, 1};
  window.slide_from = kept;
  window.keep = kept / 2;
  window.base = position_bias;
  window.end = 0;
  window.delivered = 0;
  lzw_state.window = window.bytes.get();
}

// Moves the window's last |keep| bytes to its start.
void slide_window() {
  Window& w = window;
  std::size_t shift = w.end - w.keep;
  std::memmove(w.bytes.get(), w.bytes.get() + shift, w.keep);
  w.base += static_cast<uint32_t>(shift);
  w.end -= shift;
  w.delivered -= shift;
  w.prev_at -= shift;
  w.cur_at -= shift;
  if (w.base >= rebase_from) {
    for (std::size_t c = 0; c < w.span_count; ++c) {
      uint32_t from = w.spans[c].at - w.base;
      w.spans[c].at = from < w.end ? position_bias + from : nowhere;
    }
    w.base = position_bias;
  }
}

// Copies |length| bytes from |from| to |out| sixteen at a time, each chunk
// read before it is written; |out| may lie inside the source's last sixteen
// bytes (a string copied from just before itself). Reads and writes up to
// 15 bytes past the ends.
inline void copy_chunks(unsigned char* out, const unsigned char* from,
                        std::size_t length) {
  for (;;) {
    unsigned char chunk[16];
    std::memcpy(chunk, from, 16);
    std::memcpy(out, chunk, 16);
    if (length <= 16) return;
    out += 16;
    from += 16;
    length -= 16;
  }
}

// Makes entry |next_code|: the previous string |prev_code| (at |prev_at|,
// |prev_length| long, 0 when it is walked) and the current one's |first|
// byte, which follows it.
inline void make_window_entry(const Tables& t, CodeSpan* spans, uint32_t base,
                              uint32_t next_code, uint32_t prev_code,
                              uint32_t first, std::size_t prev_at,
                              uint32_t prev_length) {
  uint32_t k = next_code >> chunk_shift;
  uint32_t at = next_code & chunk_mask;
  t.prefix[k][at] = static_cast<uint16_t>(prev_code);
  t.suffix[k][at] = static_cast<unsigned char>(first);
  // A string longer than the decode stack is walked, which finds it invalid.
  if (prev_length && prev_length < static_cast<uint32_t>(lzw_stack_size))
    put_span(spans + next_code, base + static_cast<uint32_t>(prev_at),
             prev_length + 1);
  else
    put_span(spans + next_code, nowhere, 0);
}

// How a code the short way cannot take went.
enum class Step { next, stop, failed };

// Decodes the next code, whatever it is, from the state in lzw_state and the
// window, and puts the state back there: the long way, kept out of the
// short way's loop so that its values there stay in registers.
[[gnu::noinline]] Step window_step(const Tables& t, unsigned char* group,
                                   std::size_t limit) {
  LzwState& s = lzw_state;
  Window& w = window;
  unsigned char* const bytes = w.bytes.get();
  CodeSpan* const spans = w.spans.get();
  const uint32_t base = w.base;
  const bool block_mode = s.block_mode;
  const uint32_t code_limit = static_cast<uint32_t>(s.code_limit);
  uint32_t next_code = static_cast<uint32_t>(s.next_code);
  uint32_t width_max_code = static_cast<uint32_t>(s.width_max_code);
  uint32_t prev_code = static_cast<uint32_t>(s.prev_code);
  uint32_t cur_code = static_cast<uint32_t>(s.cur_code);
  uint32_t last_char = static_cast<uint32_t>(s.last_char) & 0xFF;
  bool reset_pending = s.reset_pending;
  std::size_t end = w.end;
  std::size_t prev_at = w.prev_at;
  uint32_t prev_length = w.prev_length;
  int bit_pos = s.bit_pos;
  int bit_end = s.bit_end;
  int code_width = s.code_width;
  uint32_t code_mask = (uint32_t{1} << code_width) - 1;

  auto save = [&] {
    s.next_code = static_cast<int32_t>(next_code);
    s.width_max_code = static_cast<int32_t>(width_max_code);
    s.prev_code = static_cast<int32_t>(prev_code);
    s.cur_code = static_cast<int32_t>(cur_code);
    s.last_char = static_cast<int16_t>(last_char);
    s.reset_pending = reset_pending;
    s.bit_pos = static_cast<int16_t>(bit_pos);
    s.bit_end = static_cast<int16_t>(bit_end);
    s.code_width = static_cast<int16_t>(code_width);
    w.end = end;
    w.prev_at = prev_at;
    w.prev_length = prev_length;
  };
  // The next code through the code reader, which starts a new group (a
  // width change, a clear, or the group used up); -1 at the end.
  auto next_from_new_group = [&]() -> int32_t {
    save();
    int32_t code = get_code(s, group);
    reset_pending = s.reset_pending;
    bit_pos = s.bit_pos;
    bit_end = s.bit_end;
    code_width = s.code_width;
    width_max_code = static_cast<uint32_t>(s.width_max_code);
    code_mask = (uint32_t{1} << code_width) - 1;
    return code;
  };
  auto fail = [&] {
    save();
    return Step::failed;
  };

  uint32_t code;
  if (bit_pos < bit_end && next_code <= width_max_code && !reset_pending) {
    code = (load_le32(group + (bit_pos >> 3)) >> (bit_pos & 7)) & code_mask;
    bit_pos += code_width;
  } else {
    int32_t got = next_from_new_group();
    if (got < 0) return save(), Step::stop;
    code = static_cast<uint32_t>(got);
  }
  if (code == clear_code && block_mode) {
    for (int c = 255; c >= 0; --c) t.prefix[0][c] = 0;
    forget_entries(static_cast<int32_t>(next_code));
    reset_pending = true;
    next_code = 256;
    // Entry 256 links to the code before the clear, which the stream
    // goes on to redefine: it is always walked.
    prev_length = 0;
    int32_t got = next_from_new_group();
    if (got < 0) return save(), Step::stop;
    code = static_cast<uint32_t>(got);
  }
  cur_code = code;
  unsigned char* out = bytes + end;
  uint32_t length;        // of this string
  uint32_t fixed_length;  // the same, or 0 when it is always walked
  bool copied = false;
  bool self_defined = code >= next_code;
  if (!self_defined) {
    CodeSpan span = spans[code];
    uint32_t from = span.at - base;  // past |end| when it slid out
    fixed_length = span.length;
    if (from < end) {
      length = fixed_length;
      if (length > static_cast<uint32_t>(lzw_stack_size)) return fail();
      copy_chunks(out, bytes + from, length);
      copied = true;
    }
  } else {
    // Equal to next_code is the entry this very code defines, which a
    // full dictionary can no longer make: later codes would follow it.
    if (code > next_code || next_code >= code_limit) return fail();
    fixed_length = prev_length ? prev_length + 1 : 0;
    if (prev_length) {
      length = fixed_length;
      if (length > static_cast<uint32_t>(lzw_stack_size)) return fail();
      copy_chunks(out, bytes + prev_at, prev_length);
      out[prev_length] = bytes[prev_at];
      copied = true;
    }
  }
  if (!copied) {
    // Walked onto the decode stack as the walking reader does, then
    // turned around into the window.
    unsigned char* const stack = s.decode_stack;
    unsigned char* const stack_end = stack + lzw_stack_size;
    unsigned char* sp = stack;
    uint32_t c = code;
    if (self_defined) {
      *sp++ = static_cast<unsigned char>(last_char);
      c = prev_code;
    }
    while (c >= 256) {
      if (sp == stack_end) return fail();
      *sp++ = suffix_of(t, c);
      c = prefix_of(t, c);
    }
    if (sp == stack_end) return fail();
    *sp++ = static_cast<unsigned char>(c);
    length = static_cast<uint32_t>(sp - stack);
    if (fast_pop) {
      copy_reversed(out, stack, length);
    } else {
      for (uint32_t k = 0; k < length; ++k) out[k] = stack[length - 1 - k];
    }
  }
  // The string is here now: where to copy it from next time.
  if (!self_defined && fixed_length)
    put_span(spans + code, base + static_cast<uint32_t>(end), fixed_length);
  last_char = out[0];
  end += length;
  if (end > limit) {  // delivered in part; its entry waits
    w.cur_at = end - length;
    w.cur_length = fixed_length;
    save();
    return Step::stop;
  }
  if (next_code < code_limit) {
    make_window_entry(t, spans, base, next_code, prev_code, last_char, prev_at,
                      prev_length);
    ++next_code;
  }
  prev_code = cur_code;
  prev_at = end - length;
  prev_length = fixed_length;
  save();
  return Step::next;
}

// lzw_read with the window: the same bytes, the same calls of the byte
// source at the same points, the same state between calls.
int16_t window_read(unsigned char* buffer, int count) {
  LzwState& s = lzw_state;
  Window& w = window;
  unsigned char* const bytes = w.bytes.get();
  int n = 0;
  if (s.first_byte_pending) {
    s.first_byte_pending = false;
    // A first code of 256 or more would name an entry the stream never
    // made (a leading clear code included).
    if (s.prev_code >= 256) return fail_stream();
    if (s.prev_code < 0) return 0;
    if (w.end > w.slide_from) slide_window();
    uint32_t c = static_cast<uint32_t>(s.prev_code);
    bytes[w.end] = static_cast<unsigned char>(c);
    put_span(w.spans.get() + c, w.base + static_cast<uint32_t>(w.end), 1);
    w.prev_at = w.end;
    w.prev_length = 1;
    ++w.end;
    w.delivered = w.end;
    buffer[n++] = static_cast<unsigned char>(c);
  }
  if (s.prev_code < 0) return 0;  // the stream held no code at all

  Tables t;
  std::memcpy(t.prefix, s.prefix_table, sizeof t.prefix);
  std::memcpy(t.suffix, s.suffix_table, sizeof t.suffix);
  set_bases(t);

  // The rest of a string that the last call could not deliver whole.
  if (w.delivered < w.end) {
    std::size_t take =
        std::min(w.end - w.delivered, static_cast<std::size_t>(count - n));
    std::memcpy(buffer + n, bytes + w.delivered, take);
    n += static_cast<int>(take);
    w.delivered += take;
    if (w.delivered < w.end) return static_cast<int16_t>(n);
    if (s.next_code < s.code_limit) {
      make_window_entry(
          t, w.spans.get(), w.base, static_cast<uint32_t>(s.next_code),
          static_cast<uint32_t>(s.prev_code),
          static_cast<uint32_t>(s.last_char) & 0xFF, w.prev_at, w.prev_length);
      ++s.next_code;
    }
    s.prev_code = s.cur_code;
    w.prev_at = w.cur_at;
    w.prev_length = w.cur_length;
  }
  if (w.end > w.slide_from) slide_window();

  // The hot fields live in locals, as in the walking reader. Between
  // codes, cur_code is prev_code and last_char the first byte of its
  // string, at prev_at: neither needs a register.
  CodeSpan* const spans = w.spans.get();
  const uint32_t base = w.base;
  const uint32_t code_limit = static_cast<uint32_t>(s.code_limit);
  uint32_t next_code = static_cast<uint32_t>(s.next_code);
  uint32_t width_max_code = static_cast<uint32_t>(s.width_max_code);
  uint32_t prev_code = static_cast<uint32_t>(s.prev_code);
  bool reset_pending = s.reset_pending;
  std::size_t end = w.end;
  std::size_t prev_at = w.prev_at;
  uint32_t prev_length = w.prev_length;
  int bit_pos = s.bit_pos;
  int bit_end = s.bit_end;
  int code_width = s.code_width;
  uint32_t code_mask = (uint32_t{1} << code_width) - 1;
  unsigned char group[16 + 8] = {};
  std::memcpy(group, s.group_buffer, 16);

  // Output from |start| to |limit| fills the caller's buffer.
  const std::size_t start = end;
  const std::size_t limit = end + static_cast<std::size_t>(count - n);

  auto save = [&] {
    s.next_code = static_cast<int32_t>(next_code);
    s.width_max_code = static_cast<int32_t>(width_max_code);
    s.prev_code = static_cast<int32_t>(prev_code);
    s.cur_code = static_cast<int32_t>(prev_code);
    s.last_char = bytes[prev_at];
    s.reset_pending = reset_pending;
    s.bit_pos = static_cast<int16_t>(bit_pos);
    s.bit_end = static_cast<int16_t>(bit_end);
    s.code_width = static_cast<int16_t>(code_width);
    w.end = end;
    w.prev_at = prev_at;
    w.prev_length = prev_length;
  };
  // What is ready goes to the caller.
  auto deliver = [&] {
    std::size_t ready = std::min(w.end, limit) - start;
    std::memcpy(buffer + n, bytes + start, ready);
    w.delivered = start + ready;
    return static_cast<int16_t>(n + static_cast<int>(ready));
  };

  // How many codes the short way may read from the group before the code
  // reader has to look: none while a clear waits, else the whole codes left
  // in the group, but no more than the current width serves, and, while
  // the dictionary grows, no more than make it full (each code the short
  // way takes then makes an entry). A full dictionary never changes width.
  auto codes_ahead = [&]() -> uint32_t {
    if (reset_pending || bit_pos >= bit_end || next_code > width_max_code)
      return 0;
    uint32_t in_group = static_cast<uint32_t>(
        (bit_end - bit_pos + code_width - 1) / code_width);
    if (next_code == code_limit) return in_group;
    return std::min(in_group,
                    std::min(width_max_code + 1, code_limit) - next_code);
  };

  // The short way, which most codes take: codes in the group whose string
  // lies in the window (so each is a made entry, and not the clear code)
  // and fits wholly in the buffer. It stops at the first code that is not
  // such a code, or when |ahead| runs out. With the dictionary |full| no
  // entry is made.
  uint32_t ahead = 0;
  auto short_way = [&](auto full) {
    while (ahead) {
      uint32_t code =
          (load_le32(group + (bit_pos >> 3)) >> (bit_pos & 7)) & code_mask;
      CodeSpan span = spans[code];
      uint32_t from = span.at - base;
      uint32_t length = span.length;
      if (from >= end || end + length > limit) return;
      --ahead;
      bit_pos += code_width;
      copy_chunks(bytes + end, bytes + from, length);
      put_span(spans + code, base + static_cast<uint32_t>(end), length);
      if constexpr (!decltype(full)::value) {
        make_window_entry(t, spans, base, next_code, prev_code, bytes[from],
                          prev_at, prev_length);
        ++next_code;
      }
      prev_code = code;
      prev_at = end;
      prev_length = length;
      end += length;
    }
  };

  // A string is produced when the one before it has been delivered whole;
  // one that runs past the buffer's end waits, with its entry, for the next
  // call. A string that ends exactly at the buffer's end is followed by
  // one more, as the walking reader decodes one ahead.
  for (;;) {
    ahead = codes_ahead();
    if (next_code == code_limit)
      short_way(std::true_type{});
    else
      short_way(std::false_type{});

    if (!reset_pending && bit_pos >= bit_end && next_code <= width_max_code) {
      // A new group of the same width, as the code reader would start it
      // for the next code, which then takes the short way like the others.
      bit_pos = 0;
      bit_end = static_cast<int>(
          8 * fill_group(s.byte_source, s.group_buffer, group, code_width) -
          (code_width - 1));
      if (bit_end <= 0) break;  // the end of the codes
      continue;
    }
    // Anything else (a clear, a width change, a self-defined code, a string
    // that slid out or runs past the buffer, the end) the long way.
    save();
    Step step = window_step(t, group, limit);
    if (step == Step::stop) return deliver();  // the state is saved
    if (step == Step::failed) {
      w.delivered = w.end;
      return fail_stream();
    }
    next_code = static_cast<uint32_t>(s.next_code);
    width_max_code = static_cast<uint32_t>(s.width_max_code);
    prev_code = static_cast<uint32_t>(s.prev_code);
    reset_pending = s.reset_pending;
    end = w.end;
    prev_at = w.prev_at;
    prev_length = w.prev_length;
    bit_pos = s.bit_pos;
    bit_end = s.bit_end;
    code_width = s.code_width;
    code_mask = (uint32_t{1} << code_width) - 1;
  }
  save();
  return deliver();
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
  release_window();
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
  allocate_window(std::size_t{1} << std::max<int>(s.table_width, 10));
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
  forget_entries(s.next_code);  // the last stream's entries
  s.next_code = s.block_mode ? 257 : 256;
  s.stack_top = s.decode_stack;
  window.delivered = window.end;  // what an abandoned stream left is dropped
  s.byte_source = source;

  int32_t first = get_code(s);
  s.prev_code = first;
  s.cur_code = first;
  s.last_char = static_cast<int16_t>(first);
  s.first_byte_pending = true;
  return 0;
}

namespace {

// lzw_read without the window: every string is walked along its prefix
// links, several side by side.
int16_t walk_read(unsigned char* buffer, int16_t count) {
  LzwState& s = lzw_state;

  int n = 0;
  if (s.first_byte_pending) {
    s.first_byte_pending = false;
    // A first code of 256 or more would name an entry the stream never
    // made (a leading clear code included).
    if (s.prev_code >= 256) return fail_stream();
    if (s.prev_code < 0) return 0;
    buffer[n++] = static_cast<unsigned char>(s.last_char);
  }
  if (s.prev_code < 0) return 0;  // the stream held no code at all

  // The hot fields live in locals: byte stores into the stack and the
  // caller's buffer may alias anything, so fields used through the global
  // would be reloaded after every byte. They go back on every way out, and
  // around the rare calls that work on the state itself.
  unsigned char* const base = s.decode_stack;
  unsigned char* const stack_end = base + lzw_stack_size;
  unsigned char* sp = s.stack_top;
  Tables t;
  std::memcpy(t.prefix, s.prefix_table, sizeof t.prefix);
  std::memcpy(t.suffix, s.suffix_table, sizeof t.suffix);
  set_bases(t);
  const bool block_mode = s.block_mode;
  const uint32_t code_limit = static_cast<uint32_t>(s.code_limit);
  uint32_t next_code = static_cast<uint32_t>(s.next_code);
  uint32_t width_max_code = static_cast<uint32_t>(s.width_max_code);
  uint32_t prev_code = static_cast<uint32_t>(s.prev_code);
  uint32_t cur_code = static_cast<uint32_t>(s.cur_code);
  uint32_t last_char = static_cast<uint32_t>(s.last_char) & 0xFF;
  int bit_pos = s.bit_pos;
  int bit_end = s.bit_end;
  int code_width = s.code_width;
  uint32_t code_mask = (uint32_t{1} << code_width) - 1;
  // The group, with room after it for a four-byte read at any code.
  unsigned char group[16 + 8] = {};
  std::memcpy(group, s.group_buffer, 16);

  auto save = [&] {
    s.stack_top = sp;
    s.next_code = static_cast<int32_t>(next_code);
    s.width_max_code = static_cast<int32_t>(width_max_code);
    s.prev_code = static_cast<int32_t>(prev_code);
    s.cur_code = static_cast<int32_t>(cur_code);
    s.last_char = static_cast<int16_t>(last_char);
    s.bit_pos = static_cast<int16_t>(bit_pos);
    s.bit_end = static_cast<int16_t>(bit_end);
    s.code_width = static_cast<int16_t>(code_width);
  };
  // The code at bit |at| of the group; a whole one must be there.
  auto code_at = [&](int at) -> uint32_t {
    return (load_le32(group + (at >> 3)) >> (at & 7)) & code_mask;
  };
  // Next code; -1 at the end of the codes.
  auto next = [&]() -> int32_t {
    if (bit_pos < bit_end && next_code <= width_max_code && !s.reset_pending) {
      uint32_t code = code_at(bit_pos);
      bit_pos += code_width;
      return static_cast<int32_t>(code);
    }
    save();
    int32_t code =
        get_code(s, group);  // a new group: width change, clear or end
    bit_pos = s.bit_pos;
    bit_end = s.bit_end;
    code_width = s.code_width;
    width_max_code = static_cast<uint32_t>(s.width_max_code);
    code_mask = (uint32_t{1} << code_width) - 1;
    return code;
  };
  // Starts the next group ahead of the code that needs it (the reader would
  // start it the same way then).
  auto refill = [&] {
    save();
    start_group(s, group);
    bit_pos = s.bit_pos;
    bit_end = s.bit_end;
    code_width = s.code_width;
    width_max_code = static_cast<uint32_t>(s.width_max_code);
    code_mask = (uint32_t{1} << code_width) - 1;
  };
  auto fail = [&] {
    save();
    return fail_stream();
  };
  auto make_entry = [&](uint32_t prefix_code, uint32_t byte) {
    if (next_code < code_limit) {
      uint32_t k = next_code >> chunk_shift;
      uint32_t at = next_code & chunk_mask;
      t.prefix[k][at] = static_cast<uint16_t>(prefix_code);
      t.suffix[k][at] = static_cast<unsigned char>(byte);
      ++next_code;
    }
  };

  for (;;) {
    if (sp == base) {
      int32_t got = next();
      if (got < 0) break;
      if (got == clear_code && block_mode) {
        for (int c = 255; c >= 0; --c) t.prefix[0][c] = 0;
        s.reset_pending = true;
        next_code = 256;
        got = next();
        if (got < 0) break;
      }
      uint32_t code = static_cast<uint32_t>(got);
      cur_code = code;
      if (code >= next_code) {
        // Equal to next_code is the entry this very code defines, which a
        // full dictionary can no longer make: later codes would follow it.
        if (code > next_code || next_code >= code_limit) return fail();
        *sp++ = static_cast<unsigned char>(last_char);  // KwKwK: defined by itself
        code = prev_code;
      }

      // Several strings at once. Walking a string is a chain of dependent
      // table reads; walking the strings of the codes that follow beside it
      // overlaps the chains. The following codes are only looked at, not
      // taken, until all their strings are out: each must lie in this group,
      // keep the width it will be read at, and be below next_code, so that
      // its string is made of entries that already exist.
      // Near the end of the buffer fewer strings are walked, so that they
      // still fit (a walk whose strings do not is wasted).
      int room = count - n;
      int lanes_wanted = room >= 96 ? 8 : room >= 48 ? 4 : room >= 24 ? 2 : 1;
      if (fast_pop && !s.reset_pending && lanes_wanted > 1) {
        Lanes lanes;
        lanes.code[0] = code;
        int found = 1;
        for (int at = bit_pos; found < lanes_wanted && at < bit_end; at += code_width) {
          uint32_t entries_then = std::min(next_code + found, code_limit);
          if (entries_then > width_max_code) break;
          uint32_t c = code_at(at);
          if (c >= next_code || (c == clear_code && block_mode)) break;
          lanes.code[found++] = c;
        }
        int used = found >= 8 ? 8 : found >= 4 ? 4 : found >= 2 ? 2 : 1;
        if (used > 1) {
          // Entry 257 holds the first code after the last clear once made.
          bool guarded = block_mode && (next_code <= 257 || t.prefix[0][257] == 256);
          std::size_t held = static_cast<std::size_t>(sp - base);
          auto walk = [&](auto lanes_used) {
            constexpr int n_lanes = decltype(lanes_used)::value;
            return guarded ? walk_lanes<n_lanes, true>(t, lanes, base, held, next_code)
                           : walk_lanes<n_lanes, false>(t, lanes, base, held, next_code);
          };
          WalkResult walked = used == 8   ? walk(std::integral_constant<int, 8>{})
                              : used == 4 ? walk(std::integral_constant<int, 4>{})
                                          : walk(std::integral_constant<int, 2>{});
          // All the strings go out when they fit (with the slack the copies
          // need), else as many as fit; the codes of the others are read
          // again later.
          int fit = walked == WalkResult::done ? used : 0;
          std::size_t total = lanes.total;
          if (fit > 0 && total + 15 > static_cast<std::size_t>(count - n)) {
            fit = 0;
            total = 0;
            while (fit < used &&
                   total + lanes.length[fit] + 15 <= static_cast<std::size_t>(count - n))
              total += lanes.length[fit++];
          }
          if (fit > 0) {
            make_entry(prev_code, lanes.first[0]);
            if (fit > 1) make_entry(cur_code, lanes.first[1]);
            for (int j = 2; j < fit; ++j) make_entry(lanes.code[j - 1], lanes.first[j]);
            bit_pos += (fit - 1) * code_width;
            if (fit > 1) cur_code = lanes.code[fit - 1];
            prev_code = cur_code;
            last_char = lanes.first[fit - 1];
            // When the next code opens a group, read it now: the byte
            // source's calls then overlap with the copies below.
            if (bit_pos >= bit_end || next_code > width_max_code) refill();
            unsigned char* out = buffer + n;
            for (int j = 0; j < fit; ++j) {
              copy_forward(out, lanes.start[j], lanes.length[j]);
              out += lanes.length[j];
            }
            n += static_cast<int>(total);
            sp = base;
            continue;
          }
          // The first string alone, then: as far as it got, or whole but for
          // its first byte when only the room was short. The other codes are
          // read again later.
          if (walked == WalkResult::done) {
            // Lane 0's string, less its first byte, as a lone walk leaves it.
            std::size_t rest = lanes.length[0] - 1;
            unsigned char* from = lanes.start[0] + 1;
            std::reverse(from, from + rest);
            std::memmove(base, from, rest);
            lanes.length[0] = rest;
            lanes.code[0] = lanes.first[0];
          }
          sp = base + lanes.length[0];
          code = lanes.code[0];
        }
      }

      // Entries chain to lower codes only while the stream is sound; a chain
      // longer than the stack (a cycle through entries redefined after a
      // clear, or a string beyond 8000 bytes) is invalid data.
      while (code >= 256) {
        if (sp == stack_end) return fail();
        *sp++ = suffix_of(t, code);
        code = prefix_of(t, code);
      }
      if (sp == stack_end) return fail();
      last_char = code;  // single byte entries stand for themselves
      *sp++ = static_cast<unsigned char>(code);
    }

    std::size_t ready = static_cast<std::size_t>(sp - base);
    std::size_t room = static_cast<std::size_t>(count - n);
    unsigned char* out = buffer + n;
    if (fast_pop && ready + 15 <= room) {
      n += static_cast<int>(ready);
      copy_reversed(out, base, ready);
      sp = base;
    } else {
      std::size_t take = std::min(room, ready);
      for (std::size_t k = 0; k < take; ++k) out[k] = *--sp;
      n += static_cast<int>(take);
      if (sp != base) break;  // the buffer is full; the rest waits on the stack
    }

    make_entry(prev_code, last_char);
    prev_code = cur_code;
    // With the buffer full the loop still decodes the next string; it waits
    // on the stack for the next call.
  }
  save();
  return static_cast<int16_t>(n);
}

}  // namespace

int16_t lzw_read(unsigned char* buffer, int16_t count) {
  if (!lzw_state.byte_source) return -1;
  if (!buffer || count <= 0) return 0;
  return lzw_state.window ? window_read(buffer, count)
                          : walk_read(buffer, count);
}
