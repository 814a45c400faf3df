// DOOR32.SYS, the file of the 32-bit door hosts: the caller's line comes as
// an inherited handle (a socket on a telnet host), recorded for the start-up
// to choose the line. Never written back.
#include "door/drop_files/drop_file.h"
#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

constexpr int comm_local = 0;
constexpr int comm_serial = 1;
constexpr int comm_telnet = 2;

}  // namespace

bool door32_sys_read(std::string_view bytes, DoorControl* control,
                     std::string* err) {
  std::string line_end;
  std::vector<std::string_view> all = drop_split_lines(bytes, &line_end);
  if (all.size() < 10) {
    *err = "DOOR32.SYS has " + std::to_string(all.size()) +
           " lines, 10 are needed";
    return false;
  }
  auto line = [&](int n) {
    return drop_line_cut(all[std::size_t(n - 1)], 254);
  };

  DoorControl& c = *control;
  int64_t comm_type = parse_decimal(line(1));
  int64_t handle = parse_decimal(line(2));
  if (comm_type == comm_local) {
    c.baud_rate = 0;
    c.file_handle_given = 0;
  } else if (comm_type == comm_serial || comm_type == comm_telnet) {
    // Hosts that hand the door a pty on standard input/output write -1
    // here: the file is still good for everything else, and the start-up
    // takes the line from -HANDLE (or fails, saying why, without it).
    c.file_handle_given = 1;
    c.file_handle = handle >= 0 && handle <= INT32_MAX ? int32_t(handle) : -1;
    c.baud_rate = decimal_u32(line(3));
    if (c.baud_rate == 0) c.baud_rate = drop_file_descriptor_rate;
  } else {
    *err = "DOOR32.SYS line 1: unknown line type " + drop_number(comm_type);
    return false;
  }
  copy_field(c.bbs_name, line(4));
  // Hosts fill both names; callers know themselves by their alias.
  copy_field(c.user_name, line(7).empty() ? line(6) : line(7));
  c.security_level = decimal_u16(line(8));
  c.time_left = decimal_i16(line(9));
  drop_note_time_line(9, line(9));
  switch (parse_decimal(line(10))) {
    case 0:  // plain ASCII
      c.ansi = c.avatar = c.rip = 0;
      break;
    case 2:  // AVATAR terminals understand ANSI too
      c.ansi = c.avatar = 1;
      c.rip = 0;
      break;
    case 3:  // RIP terminals too
      c.ansi = c.rip = 1;
      c.avatar = 0;
      break;
    default:  // 1 ANSI, and whatever a newer host means beyond RIP
      c.ansi = 1;
      c.avatar = c.rip = 0;
      break;
  }
  if (all.size() >= 11) c.node = decimal_u16(line(11));
  return true;
}
