// SFDOORS.DAT (Spitfire; also SFMAIN.DAT, SFFILE.DAT, SFMESS.DAT and
// SFSYSOP.DAT): lines 1 to 32 needed, 33 to 39 optional; written back.
#include <array>

#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

// Drives both directions from one 39-row table. Reading splits the bytes into lines and hands them
// to drop_layout_read; writing goes through drop_layout_write, with the state the reading filled.
// Rows marked field are the ones read_field and write_field interpret, by line number, so the two
// switches must name the same lines as those rows. The position in the table is the line number:
// inserting or removing a row shifts every later line away from its case.
constexpr LineRule field = {Keep::field};
constexpr LineRule kept = {Keep::as_read};
constexpr LineRule number = {Keep::number};
constexpr LineRule t_flag = {Keep::t_flag};

// clang-format off
constexpr std::array<LineRule, 39> sfdoors_rules = {{
    number,                            // 1 user number
    field,                             // 2 user_name
    {Keep::text, 15, line_proper},     // 3
    kept,                              // 4
    field,                             // 5 baud_rate
    field,                             // 6 port, 1 = COM1
    field,                             // 7 time_left
    kept,                              // 8
    kept,                              // 9
    field,                             // 10 ansi, TRUE/FALSE
    field,                             // 11 security_level
    number,                            // 12
    number,                            // 13
    kept, kept, kept,                  // 14-16
    t_flag,                            // 17
    kept, kept, kept,                  // 18-20
    t_flag,                            // 21
    number,                            // 22
    number,                            // 23
    field,                             // 24 node
    kept, kept, kept,                  // 25-27
    number, number, number,            // 28-30
    {Keep::text, 12, line_proper},     // 31
    field,                             // 32 user_location
    kept,                              // 33 (optional from here)
    field,                             // 34 rip, TRUE/FALSE
    t_flag,                            // 35
    kept,                              // 36
    field,                             // 37 port_irq
    field,                             // 38 port_address, in decimal
    kept,                              // 39
}};
// clang-format on

bool t_flag_of(std::string_view text) {
  // Only the first character counts: "T", "true" and "Tx" are all true, while an empty line or one
  // with a leading blank is false.
  return !text.empty() && ascii_upper(text[0]) == 'T';
}

// Text that holds no number reads as 0 in the numeric cases, so a damaged line gives a value and
// not an error.
void read_field(int number, std::string_view text, DoorControl* control,
                DropState*) {
  DoorControl& c = *control;
  switch (number) {
    case 2:
      copy_field(c.user_name, proper_cased(text.substr(0, 35)));
      break;
    case 5:
      c.baud_rate = decimal_u32(text);
      break;
    case 6:
      // The file counts ports from 1 and door_control from 0: "1" gives 0, and "0" or a line
      // without digits gives -1. write_field adds the 1 back.
      c.port =
          int16_t(clamp_number(parse_decimal(text) - 1, INT16_MIN, INT16_MAX));
      break;
    case 7:
      c.time_left = decimal_i16(text);
      // The raw text goes along because decimal_i16 has already turned a line without digits into
      // 0.
      drop_note_time_line(7, text);
      break;
    case 10:
      c.ansi = t_flag_of(text);
      break;
    case 11:
      c.security_level = decimal_u16(text);
      break;
    case 24:
      c.node = decimal_u16(text);
      break;
    case 32:
      copy_field(c.user_location, proper_cased(text.substr(0, 25)));
      break;
    case 34:
      c.rip = t_flag_of(text);
      break;
    case 37:
      // Clamped before the cast: 300 becomes 255, where the cast alone would give 44.
      c.port_irq = uint8_t(clamp_number(parse_decimal(text), 0, UINT8_MAX));
      break;
    case 38:
      // Parsed as decimal, so "1016" is address 0x3F8, but "0x3F8" stops at the x and reads as 0.
      c.port_address = decimal_u16(text);
      break;
  }
}

std::string write_field(int number, const DoorControl& c, const DropState&) {
  switch (number) {
    case 2:
      return c.user_name;
    case 5:
      return drop_number(c.baud_rate);
    case 6:
      return drop_number(c.port + 1);
    case 7:
      return drop_number(c.time_left);
    case 10:
      return c.ansi ? "TRUE" : "FALSE";
    case 11:
      return drop_number(c.security_level);
    case 24:
      return drop_number(c.node);
    case 32:
      return c.user_location;
    case 34:
      return c.rip ? "TRUE" : "FALSE";
    case 37:
      return drop_number(c.port_irq);
    case 38:
      return drop_number(c.port_address);
  }
  // Reached only by a number without a case above; a field row added to the table but not here
  // would get an empty text.
  return "";
}

// With 32 lines required, a file ending after user_location is accepted and one of 31 lines is
// refused.
constexpr DropLayout sfdoors_layout = {sfdoors_rules, 32, read_field,
                                       write_field};

}  // namespace

bool sfdoors_read(std::string_view bytes, DoorControl* control,
                  DropState* state, std::string* err) {
  std::vector<std::string_view> lines =
      drop_split_lines(bytes, &state->line_end);
  if (!drop_layout_read(sfdoors_layout, lines, control, state, err)) {
    *err = "SFDOORS.DAT: " + *err;
    return false;
  }
  // Set only after the layout was read, so a failed call leaves info_type as it was, although
  // line_end has been set by then.
  state->info_type = info_sfdoors;
  return true;
}

std::string sfdoors_write(const DoorControl& control, const DropState& state) {
  return drop_layout_write(sfdoors_layout, control, state);
}
