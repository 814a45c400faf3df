// The pieces every drop-file reader shares: the file's text split into lines,
// what the reading keeps for the write-back, and line layouts given as tables
// (one row per line: what the line holds and how it goes back).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

// What a drop file gives beyond door_control, for writing it back at exit.
struct DropState {
  uint8_t info_type = info_none;
  std::string path;             // the file that was read (and is written back)
  std::string directory;        // where it was found
  std::string line_end = "\n";  // the file's own line end, kept on writing
  // kept[n]: line n as the write-back puts it, for the lines the door does
  // not interpret; for the door_control lines, the line as read. Holds one
  // entry per line read (index 0 unused).
  std::vector<std::string> kept;
  // passed_over[n]: lines the reading skipped just before line n (DOOR.SYS
  // line 24 gives way to the next line while it holds a comma), written
  // back where they were, so that the file keeps its number of lines.
  // passed_over[kept.size()] holds those after the last line read.
  std::vector<std::vector<std::string>> passed_over;
  char rate_marker = 0;               // DOOR.SYS line 5: 'N', 'Y' or 0 (a rate)
  std::vector<unsigned char> record;  // EXITINFO.BBS as read
  DoorControl as_read{};              // door_control as the reading left it
};

// The text of a drop file in lines. CR LF, LF and a lone CR each end a line,
// Ctrl-Z ends the file, a NUL byte ends the text of its line. The last line
// needs no line end. |*line_end| is set to the first line end found ("\n"
// when there is none).
std::vector<std::string_view> drop_split_lines(std::string_view bytes,
                                               std::string* line_end);

// A line read with room for |room| characters including its line end: its
// first |room| - 1 characters. The rest of a longer line is dropped (not read
// as the next line).
std::string_view drop_line_cut(std::string_view line, std::size_t room);

// How one line of a layout is read and written back.
enum class Keep : uint8_t {
  field,       // a door_control field; the format's own code reads and writes
  as_read,     // written back unchanged (78 characters at most)
  number,      // a decimal number, written back as that number
  text,        // the first |chars| characters (all when 0)
  first_char,  // its first character
  t_flag,      // "TRUE" when it begins with T or t, else "FALSE"
  y_flag,      // "Y" when it begins with Y or y, else "N"
};

// LineRule::flags
constexpr uint8_t line_proper = 1;     // proper-cased on reading
constexpr uint8_t line_upper = 2;      // upper-cased on writing
constexpr uint8_t line_no_commas = 4;  // a line with a comma is skipped

struct LineRule {
  Keep keep = Keep::as_read;
  uint8_t chars = 0;  // Keep::text: characters kept
  uint8_t flags = 0;
  uint8_t room = 0;  // characters read including the line end; 0: 254
};

struct DropLayout {
  std::span<const LineRule> rules;  // rules[0] is line 1
  int required;                     // lines 1 to |required| must be there
  // Reads line |number| (text already cut to its room) into |control|.
  void (*read_field)(int number, std::string_view text, DoorControl* control,
                     DropState* state);
  // The write-back text of line |number|, without its line end.
  std::string (*write_field)(int number, const DoorControl& control,
                             const DropState& state);
};

// Reads |lines| by |layout|: field lines into |control|, the others into
// |state|->kept; lines after the layout's last are kept whole, exactly as
// read. False with |*err| when a required line is missing.
bool drop_layout_read(const DropLayout& layout,
                      std::vector<std::string_view> lines, DoorControl* control,
                      DropState* state, std::string* err);

// The write-back text: as many lines as the file had (lines passed over
// included), each by its rule, each ending in the file's own line end.
std::string drop_layout_write(const DropLayout& layout,
                              const DoorControl& control,
                              const DropState& state);

// The time-left line of the file last read, when it holds no number or a
// negative one (|number| 0 when it was a time): the start-up then does not
// take the file's time. Each reader calls drop_note_time_line with its time
// line; read_door_information clears it before reading.
struct DropTimeLine {
  int number = 0;
  std::string text;
};
extern DropTimeLine drop_bad_time_line;
void drop_note_time_line(int number, std::string_view text);

// Numbers written back the way the BBS hosts write them.
std::string drop_number(int64_t value);
