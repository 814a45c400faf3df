// Door information ("drop") files: choosing one, reading it into the session
// fields of door_control, and writing it back at exit. [drop_files/]
#pragma once

#include <cstdint>
#include <string>

// Chooses and reads the door information file; false when none is usable
// (info_type is then info_none).
bool read_door_information();

// Writes the file back (EXITINFO.BBS and/or the text file, by info_type) by
// writing a new file beside it and renaming it over the old one.
// |elapsed_minutes| is the session's length.
void write_back_door_information(int elapsed_minutes);

// The time left as the file gave it (before the -MAXTIME cut) and the rate it
// gave; kept for the write-back.
extern int16_t drop_file_time_left;
extern uint32_t drop_file_baud_rate;

// The rate a remote session on an inherited descriptor reports when nothing
// names one (a socket or pty has no rate of its own).
constexpr uint32_t drop_file_descriptor_rate = 38400;

// Why the last reading found no usable file, or the last write-back failed
// ("" when all went well). For the sysop's diagnosis; nothing prints it here.
const char* drop_file_error();

// The file the last successful reading took ("" when none was read).
const char* drop_file_read_path();

// What kind of file |info_type| is, for the sysop: "DOOR.SYS long form, 52
// lines", "DOOR32.SYS", "EXITINFO.BBS (476-byte record), DORINFO1.DEF", ...
const char* drop_file_kind(uint8_t info_type);

// When the last write-back failed, says so on standard error: "<program>:
// <what failed, with the file's name and the system's reason>; the BBS's
// accounting of this call is not updated". The file itself is left as it
// was. Nothing when the write-back succeeded or had nothing to write. The
// exit calls it once the local screen is handed back.
void drop_file_report_write_back();

// That line without the program's name ("" when there is nothing to say),
// for the session to say where the sysop will see it.
std::string drop_file_write_back_note();

// What the sysop should hear of the file the last reading took ("" for
// nothing): a time-left line that held no time, for which -MAXTIME gave the
// caller's minutes.
const char* drop_file_read_note();

// Why the file the last reading took will not be written back: "PATH is a
// symbolic link (to TARGET): read, not written back", or "PATH is not a
// regular file: ..."; "" when it will be (or its kind is never written).
// The host's file and whatever a link names are then left untouched.
const char* drop_file_write_back_refusal();
