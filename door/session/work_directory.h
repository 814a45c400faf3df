// Whether the door's directory takes its working files. A session creates
// them (the article's compressed bytes and its text) in the current
// directory; a directory the door's user may not write must fail the
// start-up, not the first article a caller opens.
#pragma once

#include <string>

// The stem of the probe: the same name a session's first working file has.
constexpr const char* work_directory_probe_stem = "gazette.bin";

// Creates one working file in |directory| ("" is the current one) as a
// session does (a fresh name "gazette.bin.XXXXXX", exclusively, mode 0600),
// then removes it. False with |*err| the system's reason ("Permission
// denied", "Read-only file system") when either step fails.
bool work_directory_usable(const std::string& directory, std::string* err);

// The room one article's working files need: its compressed bytes and its
// text, 65,535 bytes at most each, in whole blocks, and a little besides.
constexpr unsigned long long work_directory_room_needed = 2 * 65536 + 8192;

// The bytes free to the door's user in |directory| ("" is the current one)
// into |*free_bytes|; false when the file system cannot say (statvfs).
bool work_directory_free_bytes(const std::string& directory,
                               unsigned long long* free_bytes);

// "no room for working files in DIR: N bytes free, M needed for an
// article" for the current directory with |free_bytes| free.
std::string work_directory_room_text(unsigned long long free_bytes);

// The current directory as an absolute path for messages ("." when it
// cannot be had).
std::string work_directory_current();
