// The window reader (lzw_window_read): every string is written once into a
// window of recent output and each code remembers where its string last lay
// there, so that decoding a code is mostly one copy from earlier output. A
// short way takes the codes whose strings lie in the window; the long way
// (window_step) takes the rest, walking a string onto the decode stack as
// walk.cc does when it has no place in the window. Codes come through
// code_reader.h, entries through the Tables view of tables.h.
#include "lzw/window.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "lzw/code_reader.h"
#include "lzw/lzw.h"
#include "lzw/tables.h"
#include "lzw/walk.h"

std::size_t lzw_window_bytes = std::size_t{2} << 20;

namespace {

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
// Room after the window's end for one call's output and one more string of
// at most |longest| bytes (with the copies' overrun).
constexpr std::size_t window_tail(std::size_t longest) {
  return 32768 + longest + 64;
}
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
  uint32_t longest = 0;        // the longest string, the stack's size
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

// Not destroyed at the program's exit, as the tables' blocks (tables.cc).
Window& window = *new Window;

}  // namespace

void lzw_window_forget_entries(int32_t next_code) {
  std::size_t made = std::min<std::size_t>(
      static_cast<std::size_t>(std::max<int32_t>(next_code, 256)),
      window.span_count);
  if (window.spans && made > 256)
    std::memset(static_cast<void*>(window.spans.get() + 256), 0,
                (made - 256) * sizeof(CodeSpan));
}

void lzw_window_release() {
  window.bytes.reset();
  window.spans.reset();
  window.span_count = 0;
  lzw_state.window = nullptr;
}

void lzw_window_allocate(std::size_t codes, std::size_t longest) {
  lzw_window_release();
  // Half the window stays when it slides, which must hold the last string.
  std::size_t kept = std::max({lzw_window_bytes, std::size_t{65536}, 2 * longest});
  std::size_t size = kept + window_tail(longest);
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
    lzw_window_release();
    return;
  }
  window.span_count = codes;
  // Entries from 256 on are made before any code names them.
  for (std::size_t c = 0; c < 256; ++c) window.spans[c] = {nowhere, 1};
  window.slide_from = kept;
  window.keep = kept / 2;
  window.longest = static_cast<uint32_t>(longest);
  window.base = position_bias;
  window.end = 0;
  window.delivered = 0;
  lzw_state.window = window.bytes.get();
}

void lzw_window_drop_pending() { window.delivered = window.end; }

namespace {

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
// byte, which follows it. |longest| is the window's longest string.
inline void make_window_entry(const Tables& t, CodeSpan* spans, uint32_t base,
                              uint32_t next_code, uint32_t prev_code,
                              uint32_t first, std::size_t prev_at,
                              uint32_t prev_length, uint32_t longest) {
  uint32_t k = next_code >> chunk_shift;
  uint32_t at = next_code & chunk_mask;
  t.prefix[k][at] = static_cast<uint16_t>(prev_code);
  t.suffix[k][at] = static_cast<unsigned char>(first);
  // A string longer than the decode stack is walked, which finds it invalid.
  if (prev_length && prev_length < longest)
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
    lzw_window_forget_entries(static_cast<int32_t>(next_code));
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
      if (length > w.longest) return fail();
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
      if (length > w.longest) return fail();
      copy_chunks(out, bytes + prev_at, prev_length);
      out[prev_length] = bytes[prev_at];
      copied = true;
    }
  }
  if (!copied && code < 256) {
    // A single byte, the first time it comes: it stands for itself.
    out[0] = static_cast<unsigned char>(code);
    length = 1;
  } else if (!copied) {
    // Walked onto the decode stack as the walking reader does, then
    // turned around into the window.
    unsigned char* const stack = s.decode_stack;
    unsigned char* const stack_end = stack + w.longest;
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
                      prev_length, w.longest);
    ++next_code;
  }
  prev_code = cur_code;
  prev_at = end - length;
  prev_length = fixed_length;
  save();
  return Step::next;
}

// lzw_window_read for strings of at most |fixed_longest| bytes, or, when
// that is 0, of the window's longest. A bound known at compile time keeps
// the short way's loop in registers: the door's and a general tool's
// bounds have a reader of their own.
template <uint32_t fixed_longest>
int16_t window_read(unsigned char* buffer, int count) {
  LzwState& s = lzw_state;
  Window& w = window;
  unsigned char* const bytes = w.bytes.get();
  int n = 0;
  if (s.first_byte_pending) {
    s.first_byte_pending = false;
    // A first code of 256 or more would name an entry the stream never
    // made (a leading clear code included).
    if (s.prev_code >= 256) return -1;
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
          static_cast<uint32_t>(s.last_char) & 0xFF, w.prev_at, w.prev_length,
          w.longest);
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
  const uint32_t longest = fixed_longest ? fixed_longest : w.longest;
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
                          prev_at, prev_length, longest);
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
      return -1;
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

int16_t lzw_window_read(unsigned char* buffer, int count) {
  switch (window.longest) {
    case lzw_stack_size:
      return window_read<lzw_stack_size>(buffer, count);
    case longest_string_max:
      return window_read<longest_string_max>(buffer, count);
    default:
      return window_read<0>(buffer, count);
  }
}
