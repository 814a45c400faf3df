// DOOR.SYS in its two forms: the long one (lines 1 to 31 needed, up to 52)
// that most BBS hosts write, and the short 5-line one. Both are written back.
#include <array>
#include <cstdio>

#include "door/drop_files/drop_formats.h"
#include "door/drop_files/text_fields.h"

namespace {

// Reads and writes both forms of DOOR.SYS through two line tables and a pair of field functions
// for each. The first line decides the form on reading; the info_type recorded then decides it
// again on writing. Fields travel through the session record, while DropState carries what the
// record cannot hold, such as the lines as read and the N or Y that stood in place of a rate. Line
// order matters: the port has to be known before the rate is read, because port -1 makes the
// session local.
constexpr LineRule field = {Keep::field};
constexpr LineRule kept = {Keep::as_read};
constexpr LineRule number = {Keep::number};

// clang-format off
constexpr std::array<LineRule, 52> long_rules = {{
    field,                                       // 1 port, "COM1:"
    kept,                                        // 2 caller's rate
    kept,                                        // 3 parity
    field,                                       // 4 node
    field,                                       // 5 baud_rate, or N / Y
    kept, kept, kept, kept,                      // 6-9
    field,                                       // 10 user_name
    field,                                       // 11 user_location
    {Keep::text, 12, line_proper},               // 12 phone
    {Keep::text, 12, line_proper},               // 13 phone
    {Keep::text, 15},                            // 14 password
    field,                                       // 15 security_level
    number,                                      // 16 times on
    {Keep::text, 8, line_proper},                // 17 last date on
    field,                                       // 18 seconds left
    field,                                       // 19 time_left
    field,                                       // 20 graphics: RIP/GR/NG
    field,                                       // 21 screen_length
    kept,                                        // 22
    kept,                                        // 23 conferences
    {Keep::as_read, 0, line_no_commas},          // 24
    {Keep::text, 8, line_proper},                // 25 date
    number,                                      // 26
    kept,                                        // 27
    number, number, number,                      // 28-30
    kept,                                        // 31
    {Keep::text, 8},                             // 32 (optional from here)
    kept, kept,                                  // 33-34
    field,                                       // 35 sysop_name
    {Keep::text, 35, line_proper | line_upper},  // 36 alias
    {Keep::text, 5},                             // 37
    {Keep::y_flag},                              // 38
    kept, kept, kept, kept, kept,                // 39-43
    {Keep::text, 5},                             // 44
    {Keep::text, 5},                             // 45
    kept, kept,                                  // 46-47
    number, number,                              // 48-49
    {Keep::text, 79},                            // 50
    kept,                                        // 51
    number,                                      // 52
}};
// clang-format on

// clang-format off
constexpr std::array<LineRule, 5> short_rules = {{
    field,  // 1 user_name
    field,  // 2 port, 1 = COM1, 0 local
    field,  // 3 baud_rate
    field,  // 4 time_left
    field,  // 5 G for graphics
}};
// clang-format on

// Line 1 or 2 of the long form's "COM2:": the port from its 4th character.
int16_t port_of_com(std::string_view text) {
  // The digit is turned into a port counted from 0: "COM2:" gives 1, and "COM0:" gives -1, which
  // marks a local session. Text too short to hold the digit counts as COM1.
  return text.size() >= 4 ? int16_t(text[3] - '1') : 0;
}

void read_long(int number, std::string_view text, DoorControl* control,
               DropState* state) {
  DoorControl& c = *control;
  switch (number) {
    case 1:
      c.port = port_of_com(text);
      break;
    case 4:
      c.node = decimal_u16(text);
      break;
    case 5: {
      std::string upper = upper_cased(text);
      if (upper.find('N') != std::string::npos) {
        state->rate_marker = 'N';
        c.baud_rate = decimal_u32(state->kept[2]);
      } else if (upper.find('Y') != std::string::npos) {
        state->rate_marker = 'Y';
        c.baud_rate = 19200;
      } else {
        state->rate_marker = 0;
        c.baud_rate = decimal_u32(text);
      }
      if (c.port == -1) c.baud_rate = 0;
      break;
    }
    case 10:
      copy_field(c.user_name, proper_cased(text.substr(0, 35)));
      break;
    case 11:
      copy_field(c.user_location, text, 25);
      break;
    case 15:
      c.security_level = decimal_u16(text);
      break;
    case 19:
      c.time_left = decimal_i16(text);
      drop_note_time_line(19, text);
      break;
    case 20: {
      std::string upper = upper_cased(text);
      c.rip = upper.starts_with("RIP");
      c.ansi = c.rip || upper.starts_with('G');
      break;
    }
    case 21:
      c.screen_length = decimal_u16(text);
      break;
    case 35:
      copy_field(c.sysop_name, proper_cased(text.substr(0, 39)));
      break;
  }
}

std::string write_long(int number, const DoorControl& c,
                       const DropState& state) {
  switch (number) {
    case 1:
      // The host's own line, colon or not: the session's port and rate are
      // no news to the host, and a host that wrote "COM1" must get "COM1".
      return state.kept[1];
    case 4:
      return drop_number(c.node);
    case 5:
      if (state.rate_marker == 'N') return "N";
      if (state.rate_marker == 'Y') return "Y";
      return drop_number(c.baud_rate);
    case 10:
      return upper_cased(c.user_name);
    case 11:
      return c.user_location;
    case 15:
      return drop_number(c.security_level);
    case 18:
      return drop_number(c.time_left > 0 ? int64_t(c.time_left) * 60 : 0);
    case 19:
      return drop_number(c.time_left);
    case 20:
      return c.rip ? "RIP" : c.ansi ? "GR" : "NG";
    case 21:
      return drop_number(c.screen_length);
    case 35:
      return c.sysop_name;
  }
  return "";
}

void read_short(int number, std::string_view text, DoorControl* control,
                DropState*) {
  DoorControl& c = *control;
  switch (number) {
    case 1:
      copy_field(c.user_name, proper_cased(text.substr(0, 35)));
      break;
    case 2:
      // "1" is COM1 and "0" local; "-1", as the write-back puts a local
      // session, is local too.
      c.port = text.starts_with('-') ? -1
               : text.empty()        ? 0
                                     : int16_t(text[0] - '1');
      break;
    case 3:
      c.baud_rate = c.port == -1 ? 0 : decimal_u32(text);
      break;
    case 4:
      c.time_left = decimal_i16(text);
      drop_note_time_line(4, text);
      break;
    case 5:
      c.ansi = text.starts_with('G');
      break;
  }
}

std::string write_short(int number, const DoorControl& c, const DropState&) {
  switch (number) {
    case 1:
      return c.user_name;
    case 2:
      // The rate decides, not the port: a rate of 0 writes "-1" whatever port is recorded.
      // Otherwise the count starts at 1 again, so port 0 is written as "1".
      return c.baud_rate == 0 ? "-1" : drop_number(c.port + 1);
    case 3:
      return drop_number(c.baud_rate);
    case 4:
      return drop_number(c.time_left);
    case 5:
      return c.ansi ? "G" : "M";
  }
  return "";
}

// Whether |lines| have the shape of the form they were taken for, so that a
// text file that happens to be named DOOR.SYS (or a link to one) is not read
// as a caller, nor written over at exit: the long form's rate (line 2), node
// (line 4) and rate or Y/N (line 5), the short form's port (line 2) and rate
// (line 3). False with |*err| naming the line that did not fit; the lines'
// text is not quoted, as the file may be anything.
bool has_shape(std::span<const std::string_view> lines, bool long_form,
               std::string* err) {
  struct Want {
    std::size_t line;
    const char* what;
    bool yes_no;  // Y or N will do as well as a number
  };
  static constexpr Want long_wants[] = {{2, "the connection rate", false},
                                        {4, "the node number", false},
                                        {5, "the rate (or Y or N)", true}};
  static constexpr Want short_wants[] = {{2, "the port number", false},
                                         {3, "the rate", false}};
  std::span<const Want> wants = long_form ? std::span<const Want>(long_wants)
                                          : std::span<const Want>(short_wants);
  for (const Want& want : wants) {
    if (want.line > lines.size()) return true;  // a missing line says so
    // As the line is kept for the write-back, so that what goes back has
    // the shape too.
    std::string_view text = drop_line_cut(lines[want.line - 1], 79);
    std::size_t first = text.find_first_not_of(" \t");
    char c = first == std::string_view::npos ? 0 : ascii_upper(text[first]);
    if (reads_as_number(text) || (want.yes_no && (c == 'Y' || c == 'N')))
      continue;
    char out[120];
    std::snprintf(out, sizeof out,
                  "line %zu is not %s: not a door information file", want.line,
                  want.what);
    *err = out;
    return false;
  }
  return true;
}

constexpr DropLayout long_layout = {long_rules, 31, read_long, write_long};
constexpr DropLayout short_layout = {short_rules, 5, read_short, write_short};

}  // namespace

bool door_sys_is_long_form(std::span<const std::string_view> lines) {
  if (lines.empty()) return false;
  std::string_view first = lines[0];
  if (!starts_with_ignore_case(first, "COM")) return false;
  // "COM2:" as the form was published.
  if (first.size() >= 5 && first[4] == ':') return true;
  // WWIV writes "COM1" without the colon into its 52 lines: COM and a digit
  // in a file of at least the long form's 31 lines is the long form too.
  return first.size() >= 4 && first[3] >= '0' && first[3] <= '9' &&
         lines.size() >= 31;
}

bool door_sys_read(std::string_view bytes, DoorControl* control,
                   DropState* state, std::string* err) {
  std::vector<std::string_view> lines =
      drop_split_lines(bytes, &state->line_end);
  bool long_form = door_sys_is_long_form(lines);
  const DropLayout& layout = long_form ? long_layout : short_layout;
  if (!has_shape(lines, long_form, err) ||
      !drop_layout_read(layout, lines, control, state, err)) {
    *err = std::string(long_form ? "DOOR.SYS: " : "DOOR.SYS (short form): ") +
           *err;
    return false;
  }
  if (!long_form) {
    state->info_type = info_door_sys_short;
  } else if (state->kept.size() > 52) {
    state->info_type = info_door_sys_52;
  } else {
    state->info_type = info_door_sys_long;
  }
  return true;
}

std::string door_sys_write(DoorControl* control, const DropState& state) {
  if (state.info_type == info_door_sys_short) {
    return drop_layout_write(short_layout, *control, state);
  }
  // Changes the name in the session record itself, not just in the text returned, so code that
  // uses user_name afterwards sees capitals. The short form has returned by now and keeps the
  // name's case.
  for (char* p = control->user_name; *p; ++p) *p = ascii_upper(*p);
  return drop_layout_write(long_layout, *control, state);
}
