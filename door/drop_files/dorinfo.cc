// DORINFOn.DEF, the RBBS/QuickBBS door file: 12 lines, all needed.
#include <cstdio>
#include <cstring>

#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

// Appends a blank and the first |chars| characters of |part| to |field|
// (cut to the array) when |part| is not empty.
template <std::size_t N>
void append_part(char (&field)[N], const std::string& part, std::size_t chars) {
  if (part.empty()) return;
  std::string joined = std::string(field) + " " + part.substr(0, chars);
  copy_field(field, joined);
}

}  // namespace

std::string dorinfo_name(int node) {
  char name[16];
  if (node >= 0 && node <= 9) {
    std::snprintf(name, sizeof name, "DORINFO%c.DEF", char('0' + node));
  } else if (node >= 10 && node <= 35) {
    std::snprintf(name, sizeof name, "DORINFO%c.DEF", char('A' + node - 10));
  } else {
    std::snprintf(name, sizeof name, "DORINFO1.DEF");
  }
  return name;
}

bool dorinfo_read(std::string_view bytes, DoorControl* control,
                  std::string* err) {
  std::string line_end;
  std::vector<std::string_view> all = drop_split_lines(bytes, &line_end);
  if (all.size() < 12) {
    *err = "DORINFO file has " + std::to_string(all.size()) +
           " lines, 12 are needed";
    return false;
  }
  std::string_view line[13];
  for (int i = 1; i <= 12; ++i) line[i] = drop_line_cut(all[i - 1], 254);

  DoorControl& c = *control;
  copy_field(c.bbs_name, line[1], 39);
  copy_field(c.sysop_name, proper_cased(line[2]), 19);
  append_part(c.sysop_name, proper_cased(line[3]), 19);
  // "COM1" is port 0; "COM0" is a local session.
  c.port = line[4].size() >= 4 ? int16_t(line[4][3] - '1') : 0;
  c.baud_rate = c.port == -1 ? 0 : decimal_u32(line[5]);
  copy_field(c.user_name, proper_cased(line[7]), 17);
  append_part(c.user_name, proper_cased(line[8]), 17);
  copy_field(c.user_location, proper_cased(line[9]), 25);
  c.ansi = !line[10].starts_with('0');
  c.security_level = decimal_u16(line[11]);
  c.time_left = decimal_i16(line[12]);
  drop_note_time_line(12, line[12]);
  return true;
}
