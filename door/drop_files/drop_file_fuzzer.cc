// Fuzzes every drop-file reader: the first byte picks the format, the rest is
// the file. Whatever the bytes, no reader may crash or overrun a field, and a
// file that was read must write back into text that reads again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "door/door.h"
#include "door/drop_files/drop_formats.h"

namespace {

template <std::size_t N>
void check_terminated(const char (&field)[N]) {
  if (strnlen(field, N) >= N) std::abort();
}

void check(const DoorControl& c) {
  check_terminated(c.user_name);
  check_terminated(c.user_location);
  check_terminated(c.bbs_name);
  check_terminated(c.sysop_name);
}

DoorControl fresh() {
  DoorControl c{};
  c.screen_length = 23;
  c.page_pausing = 1;
  c.ansi = 1;
  c.time_left = 60;
  return c;
}

// Writes back what was read and reads the result again: it must be usable.
template <typename Write, typename Read>
void round_trip(DoorControl* c, const DropState& state, Write write,
                Read read) {
  std::string text = write(c, state);
  DoorControl again = fresh();
  DropState state_again;
  std::string err;
  if (!read(text, &again, &state_again, &err)) std::abort();
  if (state_again.info_type != state.info_type) std::abort();
  check(again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  DoorControl c = fresh();
  DropState state;
  std::string err;
  switch (data[0] % 7) {
    case 0:
      dorinfo_read(bytes, &c, &err);
      break;
    case 1:
      if (exitinfo_read(bytes, &c, &state, &err)) {
        state.as_read = c;
        c.time_left = int16_t(c.time_left - 1);
        std::vector<unsigned char> record = exitinfo_write(c, state, 1, 60);
        if (record.size() > state.record.size()) std::abort();
      }
      break;
    case 2:
      if (chain_txt_read(bytes, &c, &state, &err)) {
        round_trip(
            &c, state,
            [](DoorControl* d, const DropState& s) {
              return chain_txt_write(*d, s);
            },
            chain_txt_read);
      }
      break;
    case 3:
      if (sfdoors_read(bytes, &c, &state, &err)) {
        round_trip(
            &c, state,
            [](DoorControl* d, const DropState& s) {
              return sfdoors_write(*d, s);
            },
            sfdoors_read);
      }
      break;
    case 4:
      if (door_sys_read(bytes, &c, &state, &err)) {
        round_trip(&c, state, door_sys_write, door_sys_read);
      }
      break;
    case 5:
      callinfo_read(bytes, &c, &err);
      break;
    case 6:
      door32_sys_read(bytes, &c, &err);
      break;
  }
  check(c);
  return 0;
}
