// libFuzzer harness for the key decoder: any stream of bytes, timings, sides
// and flags. The decoder must never crash, never hold more than nine bytes,
// and only ever deliver well-formed events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "door/input/key_decoder.h"

namespace {

bool is_table_code(uint8_t code) {
  for (const KeySequence& entry : key_sequence_table)
    if (entry.code == code) return true;
  return false;
}

void check(bool condition) {
  if (!condition) std::abort();
}

void check_event(const InputEvent& event, bool after_zero, unsigned flags) {
  check(event.event_type <= 1);
  check(event.from_remote <= 1);
  if (event.event_type == 1) check(after_zero || is_table_code(event.key_code));
  if (event.event_type == 0 && !(flags & key_flag_raw))
    check(event.key_code != 0);
}

}  // namespace

// Each input pair is (control, byte): control bits 0-1 are the flags, bit 2
// the side, bits 3-7 the ticks that pass first (31: the clock wraps to 0).
// Between pairs the reader resolves a run-out timer as door_get_input does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  KeyDecoder decoder;
  int64_t now = 1000;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    uint8_t control = data[i];
    unsigned flags = control & 3;
    uint8_t remote = (control >> 2) & 1;
    int advance = control >> 3;
    now = advance == 31 ? 0 : now + advance;

    if (key_decoder_collecting(decoder) && key_decoder_run_out(decoder, now)) {
      bool pending = decoder.extended_pending;
      if (auto event = key_decoder_time_out(decoder))
        check_event(*event, false, flags);
      check(decoder.count == 0);
      check(decoder.extended_pending == pending);
    }
    check(key_decoder_wait_ms(decoder, now * tick_ms) <=
          (sequence_timeout_ticks + 1) * tick_ms);

    bool after_zero = decoder.extended_pending;
    InputEvent byte{0, remote, data[i + 1]};
    if (auto event = key_decoder_feed(decoder, byte, flags, now))
      check_event(*event, after_zero, flags);
    check(decoder.count <= KeyDecoder::max_collected);
    check(decoder.matched <= key_sequence_count);
  }
  return 0;
}
