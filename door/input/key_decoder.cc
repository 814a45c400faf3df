// The escape-sequence decoder behind door_get_input: collects bytes, matches
// them against key_sequence_table in order, and resolves incomplete sequences
// by the 250 ms rule.
#include "door/input/key_decoder.h"

namespace {

std::string_view collected_bytes(const KeyDecoder& d) {
  return {reinterpret_cast<const char*>(d.collected.data()), d.count};
}

bool entry_searched(const KeySequence& entry, unsigned flags) {
  return !(entry.control && (flags & key_flag_no_control));
}

// Index of the first entry equal to |bytes|, or key_sequence_count.
std::size_t find_exact(std::string_view bytes, unsigned flags) {
  for (std::size_t i = 0; i < key_sequence_count; ++i) {
    const KeySequence& entry = key_sequence_table[i];
    if (entry_searched(entry, flags) && entry.bytes == bytes) return i;
  }
  return key_sequence_count;
}

// True when some entry is longer than |bytes| and begins with them.
bool begins_longer(std::string_view bytes, unsigned flags) {
  for (const KeySequence& entry : key_sequence_table) {
    if (entry_searched(entry, flags) && entry.bytes.size() > bytes.size() &&
        entry.bytes.substr(0, bytes.size()) == bytes)
      return true;
  }
  return false;
}

void reset(KeyDecoder& d) {
  d.count = 0;
  d.matched = key_sequence_count;
  d.extended_pending = false;
  d.running = false;
}

void start_timer(KeyDecoder& d, int64_t now) {
  d.running = true;
  d.timer_start = now;
}

InputEvent event(uint16_t type, uint8_t from_remote, uint8_t code) {
  return InputEvent{type, from_remote, code};
}

}  // namespace

std::optional<InputEvent> key_decoder_feed(KeyDecoder& d, InputEvent byte,
                                           unsigned flags, int64_t now) {
  if (flags & key_flag_raw) return event(0, byte.from_remote, byte.key_code);

  if (d.extended_pending) {
    reset(d);
    return event(1, byte.from_remote, byte.key_code);
  }
  if (byte.key_code == 0) {
    d.extended_pending = true;
    return std::nullopt;
  }
  if (d.count == KeyDecoder::max_collected) {
    reset(d);  // garbage: the nine bytes and this one go
    return std::nullopt;
  }
  d.collected[d.count++] = byte.key_code;
  d.from_remote = byte.from_remote;

  std::string_view bytes = collected_bytes(d);
  std::size_t exact = find_exact(bytes, flags);
  if (exact != key_sequence_count) {
    bool run_out = d.running && key_decoder_run_out(d, now);
    if (!run_out && begins_longer(bytes, flags)) {
      d.matched = exact;
      // A sequence that matched on its first byte (^V) has no timer yet; it
      // must not wait for ever.
      if (!d.running) start_timer(d, now);
      return std::nullopt;
    }
    uint8_t from_remote = d.from_remote;
    reset(d);
    return event(1, from_remote, key_sequence_table[exact].code);
  }

  d.matched = key_sequence_count;
  start_timer(d, now);
  if (d.count == 1 && !begins_longer(bytes, flags)) {
    reset(d);
    return event(0, byte.from_remote, byte.key_code);
  }
  return std::nullopt;
}

bool key_sequence_begins(std::string_view bytes) {
  return find_exact(bytes, key_flag_no_control) != key_sequence_count ||
         begins_longer(bytes, key_flag_no_control);
}

bool key_decoder_collecting(const KeyDecoder& d) { return d.count > 0; }

bool key_decoder_run_out(const KeyDecoder& d, int64_t now) {
  return now > d.timer_start + sequence_timeout_ticks || now < d.timer_start;
}

int64_t key_decoder_wait_ms(const KeyDecoder& d, int64_t now_ms) {
  if (key_decoder_run_out(d, now_ms / tick_ms)) return 0;
  int64_t end_ms = (d.timer_start + sequence_timeout_ticks + 1) * tick_ms;
  return end_ms > now_ms ? end_ms - now_ms : 0;
}

std::optional<InputEvent> key_decoder_time_out(KeyDecoder& d) {
  std::optional<InputEvent> result;
  if (d.matched != key_sequence_count)
    result = event(1, d.from_remote, key_sequence_table[d.matched].code);
  else if (d.count == 1 && d.collected[0] == 0x1b)
    result = event(0, d.from_remote, 0x1b);
  bool pending = d.extended_pending;
  reset(d);
  d.extended_pending = pending;
  return result;
}
