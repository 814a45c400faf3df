// The control bytes a caller's terminal acts on, one row each: where the
// door passes a byte through as it is or must not send it as a character,
// it asks here.
#pragma once

#include <array>

#include "door/kit/kit.h"

struct ControlByte {
  unsigned char byte;
  bool avatar_only;  // a command only to an AVATAR terminal
};

constexpr std::array<ControlByte, 9> control_bytes{{
    {0x07, false},  // bell
    {0x08, false},  // backspace
    {0x09, false},  // tab
    {0x0A, false},  // line feed
    {0x0C, false},  // form feed: a BBS terminal clears its screen
    {0x0D, false},  // carriage return
    {0x16, true},   // AVATAR's command lead-in (^V)
    {0x19, true},   // AVATAR's repeat (^Y)
    {0x1B, false},  // escape: starts a sequence
}};

// Whether a terminal of |dialect| acts on |byte| instead of showing it.
constexpr bool terminal_acts_on(unsigned char byte, Dialect dialect) {
  for (const ControlByte& c : control_bytes)
    if (c.byte == byte) return !c.avatar_only || dialect == Dialect::avatar;
  return false;
}
