// Turns the key bytes a caller's terminal sends (escape and control
// sequences) and the local keyboard's 0-prefixed scan codes into InputEvents.
// Pure: bytes and a tick count in, events out; no I/O and no clock of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "door/door.h"

// Extended-key codes (key_code::up, ...) are in door/door.h.

// One byte sequence a caller's terminal sends for a key.
struct KeySequence {
  std::string_view bytes;
  uint8_t code;  // extended-key code delivered for it
  bool control;  // a control-key entry (left out with key_flag_no_control)
};

// Flags of door_get_input.
constexpr unsigned key_flag_raw = 1;         // every byte as a plain character
constexpr unsigned key_flag_no_control = 2;  // ignore the control-key entries

// The longest pause allowed inside a sequence: 250 ms, in 55 ms PC ticks.
constexpr int sequence_timeout_ms = 250;
constexpr int64_t tick_ms = 55;
constexpr int64_t sequence_timeout_ticks = sequence_timeout_ms / tick_ms;

// The sequences, searched in this order (the order decides between entries
// that share a beginning). The keys of today's terminal programs come after
// the BBS terminals' own, and none of them begins or extends an earlier
// entry, so they change nothing the earlier entries deliver.
constexpr std::size_t key_sequence_count = 79;
// clang-format off
constexpr std::array<KeySequence, key_sequence_count> key_sequence_table = {{
    // VT52 and ANSI-BBS cursor and function keys.
    {"\x1b" "A", key_code::up, false},             // 0
    {"\x1b" "B", key_code::down, false},           // 1
    {"\x1b" "C", key_code::right, false},          // 2
    {"\x1b" "D", key_code::left, false},           // 3
    {"\x1b" "H", key_code::home, false},           // 4
    {"\x1b" "K", key_code::end, false},            // 5
    {"\x1b" "P", key_code::f1, false},             // 6
    {"\x1b" "Q", key_code::f2, false},             // 7
    {"\x1b" "?w", key_code::f3, false},            // 8
    {"\x1b" "?x", key_code::f4, false},            // 9
    {"\x1b" "?t", key_code::f5, false},            // 10
    {"\x1b" "?u", key_code::f6, false},            // 11
    {"\x1b" "?q", key_code::f7, false},            // 12
    {"\x1b" "?r", key_code::f8, false},            // 13
    {"\x1b" "?p", key_code::f9, false},            // 14
    // ANSI (CSI) cursor keys, and the PgUp/PgDn some BBS terminals send.
    {"\x1b[A", key_code::up, false},               // 15
    {"\x1b[B", key_code::down, false},             // 16
    {"\x1b[C", key_code::right, false},            // 17
    {"\x1b[D", key_code::left, false},             // 18
    {"\x1b[M", key_code::page_up, false},          // 19
    {"\x1b[H\x1b[2J", key_code::page_down, false}, // 20
    {"\x1b[H", key_code::home, false},             // 21
    {"\x1b[K", key_code::end, false},              // 22
    // VT100 application keypad (SS3) function keys.
    {"\x1bOP", key_code::f1, false},               // 23
    {"\x1bOQ", key_code::f2, false},               // 24
    {"\x1bOR", key_code::f3, false},               // 25
    {"\x1bOS", key_code::f4, false},               // 26
    // VT220 function keys.
    {"\x1b[17~", key_code::f6, false},             // 27
    {"\x1b[18~", key_code::f7, false},             // 28
    {"\x1b[19~", key_code::f8, false},             // 29
    {"\x1b[20~", key_code::f9, false},             // 30
    {"\x1b[21~", key_code::f10, false},            // 31
    {"\x1b[L", key_code::home, false},             // 32
    // VT100 keypad digits as function keys, SS3 cursor keys.
    {"\x1bOw", key_code::f3, false},               // 33
    {"\x1bOx", key_code::f4, false},               // 34
    {"\x1bOt", key_code::f5, false},               // 35
    {"\x1bOu", key_code::f6, false},               // 36
    {"\x1bOq", key_code::f7, false},               // 37
    {"\x1bOr", key_code::f8, false},               // 38
    {"\x1bOp", key_code::f9, false},               // 39
    {"\x1bOA", key_code::up, false},               // 40
    {"\x1bOB", key_code::down, false},             // 41
    {"\x1bOC", key_code::right, false},            // 42
    {"\x1bOD", key_code::left, false},             // 43
    {"\x1bOH", key_code::home, false},             // 44
    {"\x1bOK", key_code::end, false},              // 45
    // WordStar-style control keys.
    {"\x16\t", key_code::insert, true},            // 46 ^V TAB
    {"\x7f", key_code::del, false},                // 47 DEL
    {"\x05", key_code::up, true},                  // 48 ^E
    {"\x18", key_code::down, true},                // 49 ^X
    {"\x13", key_code::left, true},                // 50 ^S
    {"\x04", key_code::right, true},               // 51 ^D
    {"\x07", key_code::del, true},                 // 52 ^G
    {"\x16", key_code::insert, true},              // 53 ^V
    // xterm, PuTTY and Windows Terminal (VT220 editing keys), SyncTERM.
    {"\x1b[5~", key_code::page_up, false},         // 54
    {"\x1b[V", key_code::page_up, false},          // 55 SyncTERM
    {"\x1b[6~", key_code::page_down, false},       // 56
    {"\x1b[U", key_code::page_down, false},        // 57 SyncTERM
    {"\x1b[1~", key_code::home, false},            // 58 PuTTY, Linux console
    {"\x1b[7~", key_code::home, false},            // 59 rxvt
    {"\x1b[4~", key_code::end, false},             // 60 PuTTY, Linux console
    {"\x1b[8~", key_code::end, false},             // 61 rxvt
    {"\x1b[F", key_code::end, false},              // 62 xterm
    {"\x1bOF", key_code::end, false},              // 63 xterm, cursor-key mode
    // The function and editing keys the rows above lack: VT220 and xterm
    // F5, F11 and F12, PuTTY's and rxvt's F1-F4, the Linux console's F1-F5,
    // the VT220 Insert and Delete, and ANSI-BBS's (SyncTERM's) Insert.
    {"\x1b[15~", key_code::f5, false},            // 64 VT220, xterm
    {"\x1b[23~", key_code::f11, false},           // 65
    {"\x1b[24~", key_code::f12, false},           // 66
    {"\x1b[11~", key_code::f1, false},            // 67 PuTTY, rxvt
    {"\x1b[12~", key_code::f2, false},            // 68
    {"\x1b[13~", key_code::f3, false},            // 69
    {"\x1b[14~", key_code::f4, false},            // 70
    {"\x1b[[A", key_code::f1, false},             // 71 Linux console
    {"\x1b[[B", key_code::f2, false},             // 72
    {"\x1b[[C", key_code::f3, false},             // 73
    {"\x1b[[D", key_code::f4, false},             // 74
    {"\x1b[[E", key_code::f5, false},             // 75
    {"\x1b[2~", key_code::insert, false},         // 76 VT220, xterm
    {"\x1b[3~", key_code::del, false},            // 77
    {"\x1b[@", key_code::insert, false},          // 78 ANSI-BBS, SyncTERM
}};
// clang-format on

// The sequence state kept between calls.
struct KeyDecoder {
  static constexpr std::size_t max_collected = 9;
  std::array<unsigned char, max_collected> collected{};
  std::size_t count = 0;                  // bytes collected so far
  uint8_t from_remote = 0;                // of the latest collected byte
  std::size_t matched = key_sequence_count;  // last exact entry, or none
  bool extended_pending = false;          // a 0 byte came: next is a scan code
  bool running = false;                   // the sequence timer runs
  int64_t timer_start = 0;                // tick count when it (re)started
};

// Takes the next queued byte (|byte|.key_code and .from_remote) at tick count
// |now| and returns the event it completes, if any. |flags| as for
// door_get_input: key_flag_raw returns the byte itself and leaves the state
// alone.
std::optional<InputEvent> key_decoder_feed(KeyDecoder& decoder,
                                           InputEvent byte, unsigned flags,
                                           int64_t now);

// True while collected bytes wait for more (the timer limits the wait).
bool key_decoder_collecting(const KeyDecoder& decoder);

// True once the tick count |now| is past the timer's start plus the time-out,
// or has gone back (the PC clock wraps at midnight).
bool key_decoder_run_out(const KeyDecoder& decoder, int64_t now);

// Milliseconds of the kit clock (|now_ms|) left until the timer runs out on a
// 55 ms tick boundary; 0 when it already has.
int64_t key_decoder_wait_ms(const KeyDecoder& decoder, int64_t now_ms);

// True when |bytes| are the whole or the beginning of an entry other than the
// control-key ones: a caller's escape sequence under way.
bool key_sequence_begins(std::string_view bytes);

// Resolves collected bytes once the timer has run out: the exact entry kept
// waiting for a longer one, a lone ESC as a plain character, or nothing (the
// bytes are discarded). The state is reset either way, except that a pending
// scan code stays pending.
std::optional<InputEvent> key_decoder_time_out(KeyDecoder& decoder);
