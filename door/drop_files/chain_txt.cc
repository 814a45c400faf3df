// CHAIN.TXT, the WWIV door file: 30 lines, all needed, written back at exit.
#include <array>
#include <cstdio>

#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

// Lines under this rule pair up with the cases in write_field; read_field has the same cases
// except 15, which is derived on the way out.
constexpr LineRule field = {Keep::field};
constexpr LineRule kept = {Keep::as_read};
constexpr LineRule number = {Keep::number};

// clang-format off
constexpr std::array<LineRule, 30> chain_rules = {{
    number,                                    // 1 user number
    {Keep::text, 0, line_proper, 34},          // 2 alias
    {Keep::field, 0, 0, 34},                   // 3 user_name
    {Keep::text, 0, line_proper, 11},          // 4 call sign
    kept,                                      // 5 age
    {Keep::first_char},                        // 6 sex
    kept,                                      // 7 gold
    {Keep::text, 8},                           // 8 last date on
    number,                                    // 9 screen width
    field,                                     // 10 screen_length
    field,                                     // 11 security_level
    number,                                    // 12 co-sysop
    number,                                    // 13 sysop
    field,                                     // 14 ansi
    field,                                     // 15 remote (from the rate)
    field,                                     // 16 time_left, in seconds
    kept,                                      // 17 text files directory
    kept,                                      // 18 data directory
    kept,                                      // 19 log file
    field,                                     // 20 baud_rate, "KB" local
    field,                                     // 21 port, 1 = COM1
    kept,                                      // 22 BBS name
    {Keep::text, 0, line_proper, 14},          // 23 sysop name
    kept, kept, kept, kept, kept, kept, kept,  // 24-30 times and totals
}};
// clang-format on

void read_field(int number, std::string_view text, DoorControl* control,
                DropState*) {
  DoorControl& c = *control;
  switch (number) {
    case 3:
      copy_field(c.user_name, proper_cased(text));
      break;
    case 10:
      c.screen_length = decimal_u16(text);
      break;
    case 11:
      c.security_level = decimal_u16(text);
      break;
    case 14:
      // Any nonzero number counts as ANSI, so a line holding 2 is written back as 1.
      c.ansi = parse_decimal(text) != 0;
      break;
    case 16:
      // Whole minutes only: 3599 seconds becomes 59. The clamp comes before the cast so that a
      // huge count stops at the int16_t limit instead of wrapping, perhaps to a negative time.
      c.time_left =
          int16_t(clamp_number(parse_decimal(text) / 60, INT16_MIN, INT16_MAX));
      drop_note_time_line(16, text);
      break;
    case 20:
      c.baud_rate = decimal_u32(text);  // "KB" has no digits: local
      break;
    case 21:
      // The file counts ports from 1 and DoorControl from 0, so 1 becomes 0 and 0 becomes -1.
      c.port =
          int16_t(clamp_number(parse_decimal(text) - 1, INT16_MIN, INT16_MAX));
      break;
  }
}

std::string write_field(int number, const DoorControl& c, const DropState&) {
  char text[48];
  switch (number) {
    case 3:
      return c.user_name;
    case 10:
      return drop_number(c.screen_length);
    case 11:
      return drop_number(c.security_level);
    case 14:
      return drop_number(c.ansi);
    case 15:
      return c.baud_rate != 0 ? "1" : "0";
    case 16:
      // The seconds dropped on reading do not come back: 3599 was read as 59 minutes and goes out
      // as 3540.00. Even the int16_t extremes times 60 fit an int and this buffer.
      std::snprintf(text, sizeof text, "    %d.00", int(c.time_left) * 60);
      return text;
    case 20:
      return c.baud_rate == 0 ? "KB" : drop_number(c.baud_rate);
    case 21:
      return drop_number(c.port + 1);
  }
  return "";
}

// The 30 is the number of lines needed, here the whole table. A new field line needs a case in
// write_field, and one in read_field if its text is to reach DoorControl.
constexpr DropLayout chain_layout = {chain_rules, 30, read_field, write_field};

}  // namespace

bool chain_txt_read(std::string_view bytes, DoorControl* control,
                    DropState* state, std::string* err) {
  std::vector<std::string_view> lines =
      drop_split_lines(bytes, &state->line_end);
  if (!drop_layout_read(chain_layout, lines, control, state, err)) {
    *err = "CHAIN.TXT: " + *err;
    return false;
  }
  // Set only after the layout has accepted the lines; a failed read returns before this.
  state->info_type = info_chain_txt;
  return true;
}

std::string chain_txt_write(const DoorControl& control,
                            const DropState& state) {
  // Uses the same layout as the read, so line numbers mean the same both ways; |state| should come
  // from a successful chain_txt_read.
  return drop_layout_write(chain_layout, control, state);
}
