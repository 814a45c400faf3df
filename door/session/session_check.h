// What the sysop is told of a session's line and of a dry run: the line
// described in words (for -CHECK and the session log), and the kit's half of
// the -CHECK report (door_check_session and friends, declared in door.h).
#pragma once

#include <string>

#include "door/door.h"

// Where -CHECK run inside a host's door entry without -LOG leaves its
// report, in the door's directory.
constexpr const char* check_report_name = "gazette-check.txt";

// What descriptor |fd| is, in words: "a socket", "a pty (/dev/pts/3)", "a tty
// (/dev/ttyS1)", "a pipe", "/dev/null", "a file", ... or "not open". Looks
// with fstat and ttyname only; reads and writes nothing.
std::string session_describe_fd(int fd);

// The caller's line a session with |control| (after the start-up's
// decisions) uses: "local", "socket on descriptor 3", "pty (/dev/pts/3) on
// standard input/output", "serial port /dev/ttyS0 at 38400 bit/s", ...
std::string session_line_description(const DoorControl& control);

// The drop file the session read, as an absolute path ("" when none).
std::string session_drop_file_path();

// The caller's terminal in words: "RIP (with ANSI)", "AVATAR", "ANSI" or
// "plain ASCII".
const char* session_dialect_name(const DoorControl& control);

// The character set the caller gets: "utf-8", "us-ascii" or "cp437"
// (AVATAR and RIP callers keep code page 437 whatever -CHARSET says).
const char* session_charset_name(const DoorControl& control);
