// The escape-sequence decoder, driven the way door_get_input drives it: bytes
// at given tick counts, the time-out resolved while nothing is queued.
#include "door/input/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Arrival {
  int64_t tick;
  std::string bytes;
  bool remote = true;
  // False: the bytes were already queued when the reader came back, so the
  // time-out was not looked at before them.
  bool waited = true;
};

struct Event {
  int type;
  int remote;
  int code;
  bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
  return out << "{type " << e.type << ", remote " << e.remote << ", code 0x"
             << std::hex << e.code << std::dec << "}";
}

void collect(std::vector<Event>& out, std::optional<InputEvent> event) {
  if (event) out.push_back({event->event_type, event->from_remote,
                            event->key_code});
}

// Feeds the arrivals in order; before each (when |waited|) and at |end_tick|
// (when >= 0) a run-out timer is resolved.
std::vector<Event> run(const std::vector<Arrival>& arrivals,
                       int64_t end_tick = -1, unsigned flags = 0) {
  KeyDecoder decoder;
  std::vector<Event> events;
  auto resolve_at = [&](int64_t tick) {
    if (key_decoder_collecting(decoder) && key_decoder_run_out(decoder, tick))
      collect(events, key_decoder_time_out(decoder));
  };
  for (const Arrival& a : arrivals) {
    if (a.waited) resolve_at(a.tick);
    for (char c : a.bytes) {
      InputEvent byte{0, uint8_t(a.remote), static_cast<unsigned char>(c)};
      collect(events, key_decoder_feed(decoder, byte, flags, a.tick));
    }
  }
  if (end_tick >= 0) resolve_at(end_tick);
  return events;
}

constexpr int64_t later = 100;  // well past any time-out
const std::string esc = "\x1b";

struct Case {
  const char* name;
  std::vector<Arrival> arrivals;
  int64_t end_tick;
  std::vector<Event> expected;
  unsigned flags = 0;
};

TEST(KeyDecoder, Sequences) {
  const Case cases[] = {
      {"csi up at once", {{0, esc + "[A"}}, -1, {{1, 1, 0x48}}},
      {"csi up split within the time-out",
       {{0, esc}, {3, "["}, {6, "A"}}, -1, {{1, 1, 0x48}}},
      {"lone esc after the time-out", {{0, esc}}, later, {{0, 1, 0x1b}}},
      {"lone esc waits out four ticks", {{0, esc}}, 4, {}},
      {"lone esc delivered on the fifth tick", {{0, esc}}, 5, {{0, 1, 0x1b}}},
      {"esc x is discarded", {{0, esc}, {2, "x"}}, later, {}},
      {"esc [ H alone is Home after the time-out",
       {{0, esc + "[H"}}, later, {{1, 1, 0x47}}},
      {"esc [ H not yet resolved", {{0, esc + "[H"}}, 4, {}},
      {"esc [ H esc [ 2 J is PgDn",
       {{0, esc + "[H" + esc + "[2J"}}, -1, {{1, 1, 0x51}}},
      {"esc [ H x is discarded", {{0, esc + "[Hx"}}, later, {}},
      {"^V alone is Insert after the time-out",
       {{0, "\x16"}}, later, {{1, 1, 0x52}}},
      {"^V alone waits from its own arrival", {{50, "\x16"}}, 54, {}},
      {"^V TAB is Insert at once", {{0, "\x16\t"}}, -1, {{1, 1, 0x52}}},
      {"DEL is Delete at once", {{0, "\x7f"}}, -1, {{1, 1, 0x53}}},
      {"plain letters at once", {{0, "Hx"}}, -1,
       {{0, 1, 'H'}, {0, 1, 'x'}}},
      {"local extended key", {{0, std::string("\0\x51", 2), false}}, -1,
       {{1, 0, 0x51}}},
      {"caller's 0 pair", {{0, std::string("\0\x48", 2)}}, -1,
       {{1, 1, 0x48}}},
      {"ten garbage bytes go, the next key is fresh",
       {{0, esc + "[12345678"}, {1, "a"}}, later, {{0, 1, 'a'}}},
      {"interrupted sequence is discarded alone",
       {{0, esc + "["}, {10, "A"}}, -1, {{0, 1, 'A'}}},
      {"lone esc then a fresh sequence",
       {{0, esc}, {10, esc + "[B"}}, -1, {{0, 1, 0x1b}, {1, 1, 0x50}}},
      {"sequence reports its latest byte's side",
       {{0, esc, false}, {1, "[C", true}}, -1, {{1, 1, 0x4d}}},
      {"late exact match is not kept waiting",
       {{0, esc + "["}, {20, "H", true, false}}, -1, {{1, 1, 0x47}}},
      {"clock gone back (midnight) ends the wait",
       {{1000, esc}}, 3, {{0, 1, 0x1b}}},
      {"raw flag: every byte plain", {{0, esc + "[A"}}, -1,
       {{0, 1, 0x1b}, {0, 1, '['}, {0, 1, 'A'}}, key_flag_raw},
      {"no-control flag: ^E plain, DEL still Delete",
       {{0, "\x05\x7f\x16"}}, -1,
       {{0, 1, 0x05}, {1, 1, 0x53}, {0, 1, 0x16}}, key_flag_no_control},
      {"esc [ 5 ~ split within the time-out",
       {{0, esc + "[5"}, {4, "~"}}, -1, {{1, 1, 0x49}}},
      {"esc [ 6 alone is discarded", {{0, esc + "[6"}}, later, {}},
      {"esc [ 1 still begins the function keys",
       {{0, esc + "[1"}, {2, "8~"}, {3, esc + "[1~"}}, -1,
       {{1, 1, 0x41}, {1, 1, 0x47}}},
      {"esc [ 4 ~ interrupted by a pause", {{0, esc + "[4"}, {10, "~"}}, -1,
       {{0, 1, '~'}}},
      {"control keys translated without the flag",
       {{0, "\x05\x18\x13\x04\x07"}}, -1,
       {{1, 1, 0x48}, {1, 1, 0x50}, {1, 1, 0x4b}, {1, 1, 0x4d},
        {1, 1, 0x53}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.arrivals, c.end_tick, c.flags), c.expected) << c.name;
  }
}

// What the headline browser relies on from the caller's terminals.
TEST(KeyDecoder, CallerKeysArriveAsScanCodes) {
  struct KeyCase {
    std::string bytes;
    int code;
  };
  // clang-format off
  const KeyCase keys[] = {
      {esc + "[A", 0x48}, {esc + "OA", 0x48}, {esc + "A", 0x48},
      {esc + "[B", 0x50}, {esc + "OB", 0x50}, {esc + "B", 0x50},
      {esc + "[C", 0x4d}, {esc + "OC", 0x4d}, {esc + "C", 0x4d},
      {esc + "[D", 0x4b}, {esc + "OD", 0x4b}, {esc + "D", 0x4b},
      {esc + "[M", 0x49}, {esc + "[L", 0x47}, {esc + "OH", 0x47},
      {esc + "H", 0x47},  {esc + "[K", 0x4f}, {esc + "OK", 0x4f},
      {esc + "K", 0x4f},  {esc + "OQ", 0x3c}, {esc + "Q", 0x3c},
      {esc + "[21~", 0x44}, {esc + "?p", 0x43}, {esc + "Op", 0x43},
      // The rest of the function keys, each spelling its terminals use.
      {esc + "P", 0x3b},    {esc + "OP", 0x3b},   {esc + "OR", 0x3d},
      {esc + "OS", 0x3e},   {esc + "?w", 0x3d},   {esc + "?x", 0x3e},
      {esc + "?t", 0x3f},   {esc + "?u", 0x40},   {esc + "?q", 0x41},
      {esc + "?r", 0x42},   {esc + "Ow", 0x3d},   {esc + "Ox", 0x3e},
      {esc + "Ot", 0x3f},   {esc + "Ou", 0x40},   {esc + "Oq", 0x41},
      {esc + "Or", 0x42},   {esc + "[17~", 0x40}, {esc + "[18~", 0x41},
      {esc + "[19~", 0x42}, {esc + "[20~", 0x43},
      // Today's terminal programs: xterm, PuTTY, Windows Terminal, rxvt and
      // SyncTERM.
      {esc + "[5~", 0x49},  {esc + "[V", 0x49},   {esc + "[6~", 0x51},
      {esc + "[U", 0x51},   {esc + "[1~", 0x47},  {esc + "[7~", 0x47},
      {esc + "[4~", 0x4f},  {esc + "[8~", 0x4f},  {esc + "[F", 0x4f},
      {esc + "OF", 0x4f},
      // F5, F11, F12 of VT220 and xterm, F1-F4 of PuTTY and rxvt, F1-F5 of
      // the Linux console, Insert and Delete of VT220 and ANSI-BBS.
      {esc + "[15~", 0x3f}, {esc + "[23~", 0x85}, {esc + "[24~", 0x86},
      {esc + "[11~", 0x3b}, {esc + "[12~", 0x3c}, {esc + "[13~", 0x3d},
      {esc + "[14~", 0x3e}, {esc + "[[A", 0x3b},  {esc + "[[E", 0x3f},
      {esc + "[2~", 0x52},  {esc + "[3~", 0x53},  {esc + "[@", 0x52},
  };
  // clang-format on
  for (const KeyCase& k : keys) {
    EXPECT_EQ(run({{0, k.bytes}}), (std::vector<Event>{{1, 1, k.code}}))
        << "bytes after ESC: " << k.bytes.substr(1);
  }
}

// Every entry decodes to its own code, at once or (when a longer entry
// begins with it) after the time-out, and never collects over nine bytes.
TEST(KeyDecoder, EveryTableEntryDecodes) {
  for (std::size_t i = 0; i < key_sequence_count; ++i) {
    const KeySequence& entry = key_sequence_table[i];
    EXPECT_LE(entry.bytes.size(), KeyDecoder::max_collected);
    EXPECT_EQ(run({{0, std::string(entry.bytes)}}, later),
              (std::vector<Event>{{1, 1, entry.code}}))
        << "entry " << i;
  }
}

TEST(KeyDecoder, WaitEndsOnTheTickBoundary) {
  KeyDecoder decoder;
  // ESC at 110 ms = tick 2: runs out at tick 7, 385 ms.
  key_decoder_feed(decoder, InputEvent{0, 1, 0x1b}, 0, 2);
  EXPECT_EQ(key_decoder_wait_ms(decoder, 110), 275);
  EXPECT_EQ(key_decoder_wait_ms(decoder, 384), 1);
  EXPECT_EQ(key_decoder_wait_ms(decoder, 385), 0);
  EXPECT_FALSE(key_decoder_run_out(decoder, 384 / tick_ms));
  EXPECT_TRUE(key_decoder_run_out(decoder, 385 / tick_ms));
}

}  // namespace
