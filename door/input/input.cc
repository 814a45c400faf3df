// The kit's key side: the input queue fed from the caller's line and the
// local keyboard, the line service that runs inside every waiting operation,
// and the three key operations (raw keys, menu answers, translated events).
#include "door/input/input.h"

#include <errno.h>
#include <poll.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "door/console/local_console.h"
#include "door/input/input_queue.h"
#include "door/input/key_decoder.h"
#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/screen/charset.h"

namespace {

InputQueue input_queue;
KeyDecoder sequence_state;
// door_get_key's own decoder: a caller's escape sequence is one key there.
KeyDecoder key_state;
unsigned char key_first = 0;  // the first byte of the key under way

// A caller's escape sequence on its way into the queue, so that the letters
// inside one (ESC O S is F4, ESC O P F1) neither stop nor pause a display
// file; and a caller's 0 byte, whose next byte is a scan code.
std::string queued_sequence;
int64_t queued_sequence_tick = 0;  // when its latest byte came
bool queued_scan_code = false;

// How long one idle wait lasts while an operation waits for ever; the
// session's timers are looked at after each.
constexpr int idle_slice_ms = 1000;
// Bytes taken from the line in one service turn (more wait for the next).
constexpr std::size_t max_bytes_per_turn = 4096;

bool is_stop_key(unsigned char byte) {
  return byte == 'S' || byte == 's' || byte == 0x03 || byte == 0x0b ||
         byte == 0x18;
}

bool is_pause_key(unsigned char byte) { return byte == 'P' || byte == 'p'; }

// True when the caller's |byte| is part of an escape sequence (or the scan
// code after a 0), not a key of its own.
bool inside_caller_sequence(unsigned char byte) {
  if (queued_scan_code) {
    queued_scan_code = false;
    return true;
  }
  const int64_t now = kit_ticks();
  // A byte after the sequence time-out begins afresh (a lone ESC, then P).
  if (!queued_sequence.empty() &&
      (now > queued_sequence_tick + sequence_timeout_ticks ||
       now < queued_sequence_tick))
    queued_sequence.clear();
  queued_sequence_tick = now;
  if (!queued_sequence.empty()) {
    queued_sequence += char(byte);
    if (key_sequence_begins(queued_sequence)) return true;
    queued_sequence.clear();
  }
  if (byte == 0) queued_scan_code = true;
  if (byte == 0x1b) queued_sequence = "\x1b";
  return byte == 0 || byte == 0x1b;
}

// The byte door_get_key hands out for a key the decoder completed: a plain
// byte as it is; a caller's escape sequence (or 0 and scan code) as ESC, a
// key that is no letter; a local extended key as its scan code, which the
// menu reads as a letter (PgDn as Q, PgUp as I); DEL as itself.
char key_of(const InputEvent& event) {
  if (event.event_type == 0) return char(event.key_code);
  if (key_first == 0) return event.from_remote ? 0x1b : char(event.key_code);
  return char(key_first);
}

void read_line() {
  if (!kit.line) return;
  std::array<unsigned char, 256> buffer;
  std::size_t total = 0;
  while (total < max_bytes_per_turn) {
    std::size_t n = kit.line->read(buffer, 0);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i) charset_queue_from_line(buffer[i]);
    total += n;
  }
}

void read_console() {
  for (int i = 0; i < 64; ++i) {
    int word = console_read_key();
    if (word < 0) return;
    if (kit.sysop_key && kit.sysop_key(uint16_t(word))) continue;
    unsigned char character = word & 0xff;
    if (character != 0) {
      input_queue_byte(character, false);
    } else {
      input_queue_byte(0, false);
      input_queue_byte(uint8_t(word >> 8), false);
    }
  }
}

// Milliseconds left until |deadline| (kit clock), or -1 for no deadline.
int64_t left_until(int64_t deadline) {
  if (deadline < 0) return -1;
  int64_t left = deadline - kit_clock();
  return left > 0 ? left : 0;
}

int slice(int64_t left_ms) {
  if (left_ms < 0 || left_ms > idle_slice_ms) return idle_slice_ms;
  return int(left_ms);
}

}  // namespace

void input_hooks_install() {
  kit.service = input_service;
  kit.flush_input = input_flush;
  kit.discard_output = input_discard_output;
  kit.queue_byte = input_queue_byte;
  kit.get_key = door_get_key;
}

void input_queue_byte(unsigned char byte, bool from_remote) {
  if (from_remote && kit.keyboard_off) return;  // the sysop switched it off
  // A stop or pause key counts even when the ring is full: a caller who typed
  // ahead during a long display file can still stop it.
  const bool in_sequence = from_remote && inside_caller_sequence(byte);
  if (is_stop_key(byte) && !in_sequence) kit.stop_requested = true;
  if (is_pause_key(byte) && !in_sequence) kit.pause_requested = true;
  input_queue.push(byte, from_remote);
  if (kit.note_input) kit.note_input();
}

void input_flush() {
  input_queue.clear();
  queued_sequence.clear();
  queued_scan_code = false;
  charset_forget_input();
  if (kit.line) kit.line->discard_input();
}

void input_discard_output() {
  if (kit.line) kit.line->discard_output();
}

void input_service(int wait_ms) {
  // Output the line could not take yet keeps going out while the kit waits:
  // the wait ends as soon as the line has room for more of it.
  if (kit.line) kit.line->send_pending();
  std::array<pollfd, 3> fds;
  nfds_t count = 0;
  int line_fd = kit.line ? kit.line->input_fd() : -1;
  if (line_fd >= 0) fds[count++] = pollfd{line_fd, POLLIN, 0};
  int output_fd = kit.line ? kit.line->pending_output_fd() : -1;
  if (output_fd >= 0 && output_fd == line_fd)
    fds[0].events |= POLLOUT;
  else if (output_fd >= 0)
    fds[count++] = pollfd{output_fd, POLLOUT, 0};
  int console_fd = console_input_fd();
  if (console_fd >= 0) fds[count++] = pollfd{console_fd, POLLIN, 0};
  // Only the operations that wait for a key wait here; time in which bytes
  // still go out to a slow caller is not time the caller kept the door
  // waiting.
  const bool unsent_before = kit.line && kit.line->unsent();
  if (wait_ms > 0 || count > 0) {
    // EINTR: a signal came; the session looks at it below.
    poll(count ? fds.data() : nullptr, count, wait_ms < 0 ? 0 : wait_ms);
  }

  if (kit.line) kit.line->send_pending();
  read_line();
  if (kit.line && !kit.exiting && !kit.line->carrier() && kit.carrier_lost)
    kit.carrier_lost();
  if (console_fd >= 0) read_console();
  kit.waited_for_key =
      wait_ms > 0 && !unsent_before && !(kit.line && kit.line->unsent());
  if (kit.tick) kit.tick();
  kit.waited_for_key = false;
  if (kit.local_display && (kit.screen.dirty || console_wants_redraw()))
    console_refresh(kit.screen);
}

char door_get_key(int wait) {
  kit_start();
  input_service(0);
  for (;;) {
    const bool under_way =
        key_decoder_collecting(key_state) || key_state.extended_pending;
    if (auto byte = input_queue.pop()) {
      if (!under_way) key_first = byte->key_code;
      auto done =
          key_decoder_feed(key_state, *byte, key_flag_no_control, kit_ticks());
      if (done) return key_of(*done);
      // Nine bytes of no known sequence: thrown away, still one key.
      if (under_way && !key_decoder_collecting(key_state) &&
          !key_state.extended_pending)
        return 0x1b;
      continue;
    }
    if (key_decoder_collecting(key_state)) {
      const int64_t left = key_decoder_wait_ms(key_state, kit_clock());
      if (left == 0 && key_decoder_run_out(key_state, kit_ticks())) {
        // A lone ESC, the exact entry kept waiting, or bytes of a sequence
        // nobody knows (ESC x): one key either way.
        auto done = key_decoder_time_out(key_state);
        return done ? key_of(*done) : char(0x1b);
      }
      kit_service(slice(left));
      continue;
    }
    if (!wait) return 0;
    input_service(idle_slice_ms);
  }
}

void door_discard_input() {
  kit_start();
  kit_service(0);
  kit_flush_input();
}

char door_get_answer(const char* allowed) {
  kit_start();
  input_service(0);
  if (!allowed || !*allowed) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  for (;;) {
    unsigned char key = static_cast<unsigned char>(door_get_key(1));
    for (const char* p = allowed; *p; ++p) {
      if (std::tolower(key) == std::tolower(static_cast<unsigned char>(*p)))
        return *p;
    }
  }
}

int door_get_input(InputEvent* event, uint32_t timeout_ms, unsigned flags) {
  kit_start();
  input_service(0);
  if (!event) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  int64_t deadline =
      timeout_ms == 0xFFFFFFFFu ? -1 : kit_clock() + int64_t(timeout_ms);
  for (;;) {
    if (auto byte = input_queue.pop()) {
      if (auto done =
              key_decoder_feed(sequence_state, *byte, flags, kit_ticks())) {
        *event = *done;
        return 1;
      }
      continue;
    }
    int64_t left = left_until(deadline);
    if (key_decoder_collecting(sequence_state)) {
      int64_t sequence_left = key_decoder_wait_ms(sequence_state, kit_clock());
      if (sequence_left == 0 &&
          key_decoder_run_out(sequence_state, kit_ticks())) {
        if (auto done = key_decoder_time_out(sequence_state)) {
          *event = *done;
          return 1;
        }
        continue;
      }
      if (left < 0 || sequence_left < left) left = sequence_left;
      if (left == 0 && left_until(deadline) == 0) return 0;
    } else if (left == 0) {
      return 0;
    }
    input_service(slice(left));
  }
}
