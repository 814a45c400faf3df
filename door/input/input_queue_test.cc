// The 128-entry input ring and the kit's queueing rules (keyboard off, stop
// and pause keys).
#include "door/input/input_queue.h"

#include <gtest/gtest.h>

#include "door/kit/kit.h"
#include "door/session/session.h"

namespace {

// Checks the bare ring for its limit and order, then the started kit, where bytes go in through
// kit_queue_byte, may raise the stop and pause flags, and come out through door_get_key. The kit,
// door_control and the clock are global, so the fixture flushes the queue and resets the flags
// before each case and puts the clock back after it.
TEST(InputQueue, HoldsAtMost127AndDropsTheRest) {
  InputQueue queue;
  // Pushes 0 to 126 fit and the other 73 are refused, so the oldest bytes survive and entry i
  // still holds i.
  for (int i = 0; i < 200; ++i) queue.push(uint8_t(i), i % 2);
  EXPECT_EQ(queue.size(), 127u);
  for (int i = 0; i < 127; ++i) {
    auto event = queue.pop();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->key_code, i);
    EXPECT_EQ(event->from_remote, i % 2);
    EXPECT_EQ(event->event_type, 0);
  }
  EXPECT_FALSE(queue.pop());
  // Wraps around after being emptied.
  for (int i = 0; i < 127; ++i) EXPECT_TRUE(queue.push('a', true));
  // Both indices stood at 127 after the first round, so this second fill crossed the end of the
  // array.
  EXPECT_FALSE(queue.push('b', true));
  queue.clear();
  EXPECT_TRUE(queue.empty());
}

class KitQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_clock_ = kit_clock;
    kit_clock = [] { return int64_t(1); };  // the session's timers stand still
    door_control.time_left = 60;
    kit_start_for_test(nullptr, Dialect::ansi);
    session_note_input();
    kit_flush_input();
    kit.keyboard_off = false;
    kit.stop_requested = kit.pause_requested = false;
  }
  void TearDown() override {
    kit_flush_input();
    kit.keyboard_off = false;
    kit_clock = saved_clock_;
  }
  int64_t (*saved_clock_)() = nullptr;
};

TEST_F(KitQueue, KeyboardOffDropsOnlyTheCallersBytes) {
  kit.keyboard_off = true;
  kit_queue_byte('r', true);
  kit_queue_byte('S', true);
  kit_queue_byte('l', false);
  EXPECT_FALSE(kit.stop_requested);
  // The first key out is the local one: the caller's two bytes were dropped, not held back until
  // the keyboard is on again.
  EXPECT_EQ(door_get_key(0), 'l');
  EXPECT_EQ(door_get_key(0), 0);
}

TEST_F(KitQueue, StopAndPauseKeysAreSeenAndStayQueued) {
  struct KeyCase {
    unsigned char byte;
    bool stop, pause;
  };
  const KeyCase cases[] = {
      {'S', true, false},  {'s', true, false},  {0x03, true, false},
      {0x0b, true, false}, {0x18, true, false}, {'P', false, true},
      {'p', false, true},  {'q', false, false}, {0x13, false, false},
  };
  for (const KeyCase& c : cases) {
    for (bool remote : {true, false}) {
      // Queueing only ever raises these flags, so each byte needs them cleared first.
      kit.stop_requested = kit.pause_requested = false;
      kit_queue_byte(c.byte, remote);
      EXPECT_EQ(kit.stop_requested, c.stop) << int(c.byte);
      EXPECT_EQ(kit.pause_requested, c.pause) << int(c.byte);
      // Also empties the queue again for the next byte.
      EXPECT_EQ(static_cast<unsigned char>(door_get_key(0)), c.byte);
    }
  }
}

TEST_F(KitQueue, LocalDeleteKeyStopsLikeS) {
  // Local Delete is queued as 0 and 0x53, the code of 'S'.
  kit_queue_byte(0, false);
  kit_queue_byte(0x53, false);
  EXPECT_TRUE(kit.stop_requested);
}

TEST_F(KitQueue, StopKeyCountsEvenWhenTheRingIsFull) {
  for (int i = 0; i < 127; ++i) kit_queue_byte('a', true);
  kit_queue_byte('s', true);
  EXPECT_TRUE(kit.stop_requested);
  int count = 0;
  while (door_get_key(0)) ++count;
  // The 's' raised the flag but found no slot, so only the 127 earlier bytes come out before
  // door_get_key returns 0.
  EXPECT_EQ(count, 127);
}

}  // namespace
