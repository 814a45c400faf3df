// The window of recent output, from which a code's string is copied instead
// of walked. tables.cc allocates and releases it with the code tables
// (lzw_state.window is null without it); lzw_open forgets the last stream's
// entries and output through it; lzw_read calls lzw_window_read when there
// is a window.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates the window for codes below |codes| and strings of at most
// |longest| bytes (the decode stack's size) when memory allows (the size
// from lzw_window_bytes); without it the decoder walks every string.
void lzw_window_allocate(std::size_t codes, std::size_t longest);

// Releases the window; lzw_state.window is null afterwards.
void lzw_window_release();

// Makes the entries from 256 below |next_code| lie nowhere: their codes are
// no longer made entries.
void lzw_window_forget_entries(int32_t next_code);

// Drops the output an abandoned stream left undelivered.
void lzw_window_drop_pending();

// lzw_read with the window, on the open stream in lzw_state: the same bytes,
// the same calls of the byte source at the same points, the same state
// between calls as lzw_walk_read; -1 (with the state saved) when the stream
// holds an invalid code, and lzw_read then ends the stream.
int16_t lzw_window_read(unsigned char* buffer, int count);
