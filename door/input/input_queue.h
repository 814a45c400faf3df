// The kit's input queue: a ring of 128 InputEvent entries, each holding one
// key byte from the caller's line or the local keyboard. Pure storage; the
// kit's key service (input.cc) decides what goes in.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "door/door.h"

class InputQueue {
 public:
  static constexpr std::size_t ring_size = 128;
  // One slot always stays free, so at most 127 bytes wait.
  static constexpr std::size_t capacity = ring_size - 1;

  // Queues |byte| as a plain character; false (byte lost) when the ring is
  // full.
  bool push(unsigned char byte, bool from_remote);
  // Oldest waiting entry, or nothing when empty.
  std::optional<InputEvent> pop();
  std::size_t size() const;
  bool empty() const { return head_ == tail_; }
  void clear() { head_ = tail_ = 0; }

 private:
  std::array<InputEvent, ring_size> ring_{};
  std::size_t head_ = 0;  // next entry to take
  std::size_t tail_ = 0;  // next free slot
};
