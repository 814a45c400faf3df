// The plain walk (lzw_walk_read): each code's string is walked along its
// prefix links onto the decode stack and popped into the caller's buffer,
// the strings of up to eight codes of a group side by side. Codes come
// through code_reader.h, entries through the Tables view of tables.h.
#include "lzw/walk.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "lzw/code_reader.h"
#include "lzw/lzw.h"
#include "lzw/tables.h"

namespace {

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

}  // namespace

// lzw_read without the window: every string is walked along its prefix
// links, several side by side.
int16_t lzw_walk_read(unsigned char* buffer, int16_t count) {
  LzwState& s = lzw_state;

  int n = 0;
  if (s.first_byte_pending) {
    s.first_byte_pending = false;
    // A first code of 256 or more would name an entry the stream never
    // made (a leading clear code included).
    if (s.prev_code >= 256) return -1;
    if (s.prev_code < 0) return 0;
    buffer[n++] = static_cast<unsigned char>(s.last_char);
  }
  if (s.prev_code < 0) return 0;  // the stream held no code at all

  // The hot fields live in locals: byte stores into the stack and the
  // caller's buffer may alias anything, so fields used through the global
  // would be reloaded after every byte. They go back on every way out, and
  // around the rare calls that work on the state itself.
  unsigned char* const base = s.decode_stack;
  unsigned char* const stack_end = base + lzw_tables_stack_bytes;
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
    return int16_t{-1};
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
