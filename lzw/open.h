// Opening a stream whatever the tables an earlier stream left: the one place
// that frees tables too narrow for this stream's codes and opens again, and
// a byte source over a stream held in memory, for callers that have it whole.
#pragma once

#include <cstdint>
#include <span>

// lzw_open, and when the tables kept from an earlier stream serve narrower
// codes than this one's (lzw_open gave a width), frees them and opens again
// once |rewind| has brought |source| back to the stream's start. |rewind|
// returns false when it cannot; the first open's result then stands.
int16_t lzw_open_fresh(int (*source)(), bool (*rewind)());

// lzw_open_fresh on |stream|, read from memory. The bytes must stay where
// they are until the reading ends; the next call replaces them.
int16_t lzw_open_memory(std::span<const unsigned char> stream);
