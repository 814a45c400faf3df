// One small reader (and writer, for the kinds written back) per drop-file
// format. Each reader takes the whole file's bytes and fills |control| (a
// copy of door_control, so a file found unusable half way changes nothing)
// and |state|; it returns false with |*err| saying what was wrong.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/drop_files/drop_layout.h"

// DORINFOn.DEF (info_dorinfo): 12 lines; never written back.
bool dorinfo_read(std::string_view bytes, DoorControl* control,
                  std::string* err);
// The node's DORINFO name: nodes 0 to 9 their digit, 10 to 35 a letter A to
// Z, any other node DORINFO1.DEF.
std::string dorinfo_name(int node);

// EXITINFO.BBS: the binary record, its layout chosen by the file's size
// (info_exitinfo_476, _902, _1493 or _2363). DORINFO1.DEF is read beside it
// by the caller.
bool exitinfo_read(std::string_view bytes, DoorControl* control,
                   DropState* state, std::string* err);
// The record with the session's changes and the time used, to be written
// over the start of the file.
std::vector<unsigned char> exitinfo_write(const DoorControl& control,
                                          const DropState& state,
                                          int elapsed_minutes,
                                          int16_t time_left_read);

// CHAIN.TXT (info_chain_txt): 30 lines.
bool chain_txt_read(std::string_view bytes, DoorControl* control,
                    DropState* state, std::string* err);
std::string chain_txt_write(const DoorControl& control, const DropState& state);

// SFDOORS.DAT and the other SF*.DAT names (info_sfdoors): 32 to 39 lines.
bool sfdoors_read(std::string_view bytes, DoorControl* control,
                  DropState* state, std::string* err);
std::string sfdoors_write(const DoorControl& control, const DropState& state);

// DOOR.SYS: the long form (31 to 52 lines, info_door_sys_long or
// info_door_sys_52) when door_sys_is_long_form, else the short form of 5
// lines (info_door_sys_short). Both are written back with every line the
// file had; the long form's line 1 exactly as the host wrote it.
bool door_sys_is_long_form(std::span<const std::string_view> lines);
bool door_sys_read(std::string_view bytes, DoorControl* control,
                   DropState* state, std::string* err);
// Upper-cases |control|'s user_name, as the write-back of the long form does.
std::string door_sys_write(DoorControl* control, const DropState& state);

// CALLINFO.BBS (info_callinfo): 31 lines; never written back.
bool callinfo_read(std::string_view bytes, DoorControl* control,
                   std::string* err);

// DOOR32.SYS (info_door32_sys): 11 lines (the node line may be missing);
// never written back.
bool door32_sys_read(std::string_view bytes, DoorControl* control,
                     std::string* err);
