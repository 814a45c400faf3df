// The 128-entry input ring.
#include "door/input/input_queue.h"

// Bytes enter at tail_ and leave at head_, both wrapping at ring_size. A push that would make them
// meet is refused, because equal indices mean empty.
bool InputQueue::push(unsigned char byte, bool from_remote) {
  std::size_t next = (tail_ + 1) % ring_size;
  if (next == head_) return false;
  ring_[tail_] = InputEvent{0, uint8_t(from_remote ? 1 : 0), byte};
  tail_ = next;
  return true;
}

std::optional<InputEvent> InputQueue::pop() {
  if (empty()) return std::nullopt;
  InputEvent event = ring_[head_];
  head_ = (head_ + 1) % ring_size;
  return event;
}

std::size_t InputQueue::size() const {
  return (tail_ + ring_size - head_) % ring_size;
}
