// The kit's shared state, its clock and the dialect rule.
#include "door/kit/kit.h"

#include <time.h>

#include <cstring>

#include "door/line/line.h"

namespace {

DoorControl initial_control() {
  // The empty braces zero each field first, so whatever is not assigned below starts at 0.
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
  // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

DoorControl door_control = initial_control();
Kit kit;
int64_t (*kit_clock)() = monotonic_ms;
void (*kit_start_hook)() = nullptr;

void kit_start() {
  // Nothing here sets kit.started, so the hook runs again on each call until that flag is set
  // elsewhere.
  if (!kit.started && kit_start_hook) kit_start_hook();
}

void kit_service(int wait_ms) {
  if (kit.service) kit.service(wait_ms);
}

void kit_flush_input() {
  if (kit.flush_input) kit.flush_input();
}

void kit_discard_output() {
  if (kit.discard_output) kit.discard_output();
}

void kit_queue_byte(unsigned char byte, bool from_remote) {
  if (kit.queue_byte) kit.queue_byte(byte, from_remote);
}

// With no handler installed this returns 0 at once, even when asked to wait.
char kit_get_key(int wait) { return kit.get_key ? kit.get_key(wait) : 0; }

Dialect kit_dialect() {
  // Avatar is tested first, so it wins when both flags are set.
  if (door_control.avatar) return Dialect::avatar;
  if (door_control.ansi) return Dialect::ansi;
  return Dialect::ascii;
}

void kit_send(std::span<const unsigned char> bytes) {
  if (kit.line && !bytes.empty()) kit.line->write(bytes);
}

void kit_sysop_note(const std::string& text) {
  // A text already noted is dropped, so the list keeps first-arrival order without duplicates.
  for (const std::string& note : kit.sysop_notes)
    if (note == text) return;
  kit.sysop_notes.push_back(text);
}

void kit_send(const char* text) {
  if (!text) return;
  // strlen stops at the first zero byte; data containing zeros needs the span overload.
  kit_send(std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(text), std::strlen(text)));
}
