// The kit's shared state, its clock and the dialect rule.
#include "door/screen/kit.h"

#include <time.h>

#include <cstring>

namespace {

// Holds the kit's global state, with the settings in force before anything changes them, and
// derives the caller's dialect from two flags in door_control.
DoorControl initial_control() {
  DoorControl control{};
  std::strcpy(control.program_name, "Gazette");
  control.status_line_enabled = 1;
  control.status_page = 8;
  control.screen_length = 23;
  control.page_pausing = 1;
  return control;
}

int64_t monotonic_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened before multiplying, so the product is 64-bit whatever the width of time_t.
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DoorControl door_control = initial_control();
Kit kit;
int64_t (*kit_clock)() = monotonic_ms;

Dialect kit_dialect() {
  if (door_control.avatar) return Dialect::avatar;
  if (door_control.ansi) return Dialect::ansi;
  return Dialect::ascii;
}

void kit_start_for_test(Line* line, Dialect dialect) {
  kit.started = true;
  kit.line = line;
  // AVATAR sets both flags; kit_dialect tests avatar first, so it still returns AVATAR.
  door_control.ansi = dialect != Dialect::ascii;
  door_control.avatar = dialect == Dialect::avatar;
  door_control.rip = 0;
  kit.current_attribute = -1;
}
