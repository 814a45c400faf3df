// CALLINFO.BBS, the Wildcat! door file: 31 lines, all needed; never written
// back.
#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

bool callinfo_read(std::string_view bytes, DoorControl* control,
                   std::string* err) {
  std::string line_end;
  std::vector<std::string_view> all = drop_split_lines(bytes, &line_end);
  if (all.size() < 31) {
    *err = "CALLINFO.BBS has " + std::to_string(all.size()) +
           " lines, 31 are needed";
    return false;
  }
  auto line = [&](int n) {
    return drop_line_cut(all[std::size_t(n - 1)], 254);
  };

  DoorControl& c = *control;
  copy_field(c.user_name, proper_cased(line(1).substr(0, 35)));
  copy_field(c.user_location, proper_cased(line(3).substr(0, 25)));
  c.security_level = decimal_u16(line(4));
  c.time_left = decimal_i16(line(5));
  drop_note_time_line(5, line(5));
  c.ansi = !line(6).starts_with('M');
  c.screen_length = decimal_u16(line(23));
  c.port = line(29).size() >= 4 ? int16_t(line(29)[3] - '1') : 0;
  // Port -1 ("COM0") is a local session, whatever rate line 31 gives.
  c.baud_rate = c.port == -1 ? 0 : decimal_u32(line(31));
  return true;
}
