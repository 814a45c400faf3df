// The caller's character set on the line: code page 437, or UTF-8 or 7-bit
// ASCII when -CHARSET says so for an ANSI or plain-ASCII caller. Every byte
// for the caller leaves through charset_send, every byte from the caller
// arrives through charset_queue_from_line.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// True when the caller's terminal takes UTF-8: -CHARSET utf-8, and the caller
// is neither AVATAR nor RIP (their codes carry raw bytes, and their terminal
// programs are code page 437 ones).
bool charset_utf8_caller();

// True when the caller's terminal takes 7-bit ASCII only: -CHARSET us-ascii
// (ascii, cbm-ascii), and the caller is neither AVATAR nor RIP. Every byte
// above 127 then goes out as its ASCII stand-in (cp437_ascii).
bool charset_ascii_caller();

// Sends code page 437 |bytes| (text and the dialect's codes) to the caller in
// the caller's character set.
void charset_send(std::span<const unsigned char> bytes);

// Bytes |cp437| costs on the caller's line.
std::size_t charset_sent_size(std::string_view cp437);
std::size_t charset_sent_size(unsigned char cp437);

// Queues one byte received from the caller's line: for a UTF-8 caller
// through the UTF-8 decoder (a character is one key, split reads or not).
void charset_queue_from_line(unsigned char byte);

// Forgets an unfinished UTF-8 character (the input is being emptied).
void charset_forget_input();
