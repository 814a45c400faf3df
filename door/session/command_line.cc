// The door's command line: options from the BBS (or the sysop trying the door)
// recorded in door_control before the kit starts. Only the help screen and a
// missing option argument print anything, and both end the program.
#include "door/session/command_line.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"
#include "door/drop_files/drop_file.h"
#include "door/drop_files/text_fields.h"
#include "door/kit/kit.h"
#include "door/session/session_log.h"

namespace {

// Turns argv into settings in door_control, in one pass from left to right. Each word is looked up
// in a table of names; the option found then takes one value, a run of words or nothing, and a
// later option overwrites an earlier one. What must outlive the scan but has no place in
// door_control is held in the three variables here: the log path, the options nobody knew and an
// unknown character set. The functions that hand these out make sense after
// door_parse_command_line has run. Help, version and a missing value end the process from inside
// the scan.
std::string log_path_given;
std::vector<std::string> unknown_options;
// Empty when there is nothing to report; command_line_notes tests for that.
std::string unknown_charset;

// One value for each meaning, however many spellings the table gives it. A new option needs a row
// in option_names and a place in takes_one_argument with apply, in takes_words, or in the switch
// of door_parse_command_line.
enum class Option {
  config,
  local,
  baud,
  port,
  node,
  help,
  personality,
  max_time,
  address,
  irq,
  no_fossil,
  no_fifo,
  drop_file,
  user_name,
  time_left,
  security,
  location,
  graphics,
  bbs_name,
  handle,
  silent,
  telnet,
  charset,
  allow_shell,
  check,
  log,
};

struct OptionName {
  std::string_view name;
  Option option;
};

// Names compare whole and without regard to case, after one "-" or "/".
constexpr std::array<OptionName, 39> option_names = {{
    {"C", Option::config},
    {"CONFIG", Option::config},
    {"CONFIGFILE", Option::config},
    {"CFGFILE", Option::config},
    {"CFG", Option::config},
    {"L", Option::local},
    {"LOCAL", Option::local},
    {"B", Option::baud},
    {"BPS", Option::baud},
    {"BAUD", Option::baud},
    {"P", Option::port},
    {"PORT", Option::port},
    {"N", Option::node},
    {"NODE", Option::node},
    {"?", Option::help},
    {"H", Option::help},
    {"HELP", Option::help},
    {"PERSONALITY", Option::personality},
    {"MAXTIME", Option::max_time},
    {"ADDRESS", Option::address},
    {"IRQ", Option::irq},
    {"NOFOSSIL", Option::no_fossil},
    {"NOFIFO", Option::no_fifo},
    {"D", Option::drop_file},
    {"DROPFILE", Option::drop_file},
    {"USERNAME", Option::user_name},
    {"TIMELEFT", Option::time_left},
    {"SECURITY", Option::security},
    {"LOCATION", Option::location},
    {"G", Option::graphics},
    {"GRAPHICS", Option::graphics},
    {"BBSNAME", Option::bbs_name},
    {"HANDLE", Option::handle},
    {"SILENT", Option::silent},
    {"TELNET", Option::telnet},
    {"CHARSET", Option::charset},
    {"ALLOWSHELL", Option::allow_shell},
    {"CHECK", Option::check},
    {"LOG", Option::log},
}};

// The -? screen as sysops have always seen it. Its spellings ("AVALIABLE",
// "overriden", "Specfies") are historic and kept on purpose: hosts' and
// sysops' scripts may look for these very bytes.
constexpr const char* help_text[] = {
    "AVALIABLE COMMAND LINE OPTIONS ",
    "(Some can be overriden by config/drop file)\n",
    " -C or -CONFIG    - Specfies configuration filename.\n",
    " -L or -LOCAL     - Causes door to operate in local mode, without "
    "requiring a\n",
    "                    door information (drop) file.\n",
    " -D or -DROPFILE  - Door information file directory and/or filename.\n",
    " -N x or -NODE x  - Sets the node number to use.\n",
    " -B x or -BPS x   - Sets the serial port <---> modem bps (baud) rate to "
    "use.\n",
    " -P x or -PORT x  - Sets serial port to use. For COM1: use -P 0 or -P "
    "COM1, for\n",
    "                    COM2: use -P 1 or -P COM2, etc.\n",
    " -ADDRESS x       - Sets serial port address in HEXIDECIMAL (if no "
    "FOSSIL).\n",
    " -IRQ x           - Sets the serial port IRQ line (if FOSSIL is not "
    "used).\n",
    " -NOFOSSIL        - Disables use of FOSSIL driver, even if available.\n",
    " -NOFIFO          - Disables use of 16550 FIFO buffers (only if no "
    "FOSSIL).\n",
    " -MAXTIME x       - Sets the maximum number of minutes that any user "
    "will be\n",
    "                    permitted to access the door, regardless of time "
    "left.\n",
    " -SILENT          - Operate in silent mode, with no local display.\n",
    " -G or -GRAPHICS  - Unless followed by 0 or N, turns on ANSI display "
    "mode.\n",
    " -BBSNAME x       - Name of BBS.\n",
    " -USERNAME x      - Name of user who is currently online.\n",
    " -TIMELEFT x      - User's time remaining online.\n",
    " -SECURITY x      - User's security level.\n",
    " -LOCATION x      - Location from which user is calling.\n",
    " -?, -H or -HELP  - Displays command-line help and exits.\n",
};

// The option |argument| names, or false for a non-option or an unknown name.
bool find_option(const char* argument, Option* option) {
  // An empty argument has the end mark as its first character and fails here, so argument + 1 is
  // never formed past the end.
  if (argument[0] != '-' && argument[0] != '/') return false;
  std::string_view name(argument + 1);
  for (const OptionName& row : option_names) {
    // The whole name has to match: "-n" finds NODE's short form, but "-N3" is unknown. |*option|
    // is left as it was when nothing matches.
    if (equal_ignore_case(name, row.name)) {
      *option = row.option;
      return true;
    }
  }
  return false;
}

// Options for which the scan takes the next word and passes it to apply. One listed here without a
// case in apply would use up its value and drop it.
bool takes_one_argument(Option option) {
  switch (option) {
    case Option::config:
    case Option::baud:
    case Option::port:
    case Option::node:
    case Option::max_time:
    case Option::address:
    case Option::irq:
    case Option::drop_file:
    case Option::time_left:
    case Option::security:
    case Option::handle:
    case Option::charset:
    case Option::log:
      return true;
    default:
      return false;
  }
}

// Values that may hold blanks and reach the door as several words, such as a full name.
bool takes_words(Option option) {
  return option == Option::user_name || option == Option::location ||
         option == Option::bbs_name;
}

[[noreturn]] void missing_parameter(const char* typed) {
  std::printf("Missing parameter for option: %s\n", typed);
  std::exit(1);
}

// What -HELP adds after the help screen: the options of the Linux door.
constexpr const char* linux_help_text =
    "\n"
    "On Linux also (see gazette(1) and the README):\n"
    " -HANDLE n        - The caller's line is descriptor n (0: standard\n"
    "                    input and output), as the BBS handed it down.\n"
    " -CHARSET name    - The caller's character set: cp437 (default),\n"
    "                    utf-8, or us-ascii for 7-bit terminals.\n"
    " -TELNET          - The line carries telnet: commands removed, 0xFF\n"
    "                    doubled.\n"
    " -CHECK           - Reports what a session would meet, sends nothing.\n"
    " -LOG file        - Appends a line for each session event to file.\n"
    " -ALLOWSHELL      - Lets the sysop's Alt-J start a shell.\n"
    " -MAXTIME x       - The most minutes a caller may stay (1 to 1440);\n"
    "                    also the time when the drop file's is no number.\n"
    " --version        - Prints the version and exits.\n";

// -?, -H and -HELP print the help screen as it always was; -HELP, the name
// the start-up failure's hint gives, also lists the Linux options.
[[noreturn]] void show_help(const char* typed) {
  for (const char* text : help_text) std::fputs(text, stdout);
  // find_option has accepted |typed| by now, so there is a leading "-" or "/" to step over.
  if (equal_ignore_case(std::string_view(typed + 1), "HELP"))
    std::fputs(linux_help_text, stdout);
  std::exit(1);
}

[[noreturn]] void show_version() {
  // The two strings are joined at compile time, so GAZETTE_VERSION has to be defined as a string
  // literal.
  std::puts("gazette " GAZETTE_VERSION);
  std::exit(0);
}

// Joins the words from |argv[*i + 1]| up to the next recognised option into
// |field| (|size| bytes), one blank between words, cut to the field; leaves
// |*i| on the last word taken.
void take_words(int argc, char** argv, int* i, char* field, std::size_t size) {
  std::string value;
  Option next;
  // An unknown word with a dash counts as part of the value: "-USERNAME Ann -Lee -N 2" gives "Ann
  // -Lee" and stops before "-N". If an option follows at once, the value stays empty.
  while (*i + 1 < argc && !find_option(argv[*i + 1], &next)) {
    ++*i;
    // Once the field's size is reached, further words are still passed over but no longer added;
    // otherwise the scan would go on to read the tail of a long value as arguments.
    if (value.size() < size) {
      if (!value.empty()) value += ' ';
      value += argv[*i];
    }
  }
  copy_field(field, size, value);
}

void apply(Option option, const char* value) {
  DoorControl& c = door_control;
  std::string_view text(value);
  switch (option) {
    case Option::config:
      copy_field(c.config_file_name, text);
      break;
    case Option::baud:
      c.baud_rate = uint32_t(parse_decimal(text));
      // Bit 1 marks a speed given on the command line, and bit 2, set below, a port. They are
      // or-ed in so that one option keeps the other's mark.
      c.command_line_given |= 1;
      break;
    case Option::port:
      // COM names count from 1 and the stored port from 0: "COM1" gives 1 - 1 = 0, the same as a
      // plain "0".
      if (starts_with_ignore_case(text, "COM")) {
        c.port = int16_t(parse_decimal(text.substr(3)) - 1);
      } else {
        c.port = int16_t(parse_decimal(text));
      }
      c.command_line_given |= 2;
      break;
    case Option::node:
      c.node = uint16_t(parse_decimal(text));
      break;
    case Option::max_time:
      c.max_time = uint16_t(parse_decimal(text));
      break;
    case Option::address:
      c.port_address = uint16_t(parse_hex(text));
      break;
    case Option::irq:
      c.port_irq = uint8_t(parse_decimal(text));
      break;
    case Option::drop_file:
      copy_field(c.drop_file_path, text);
      // The path is stored twice: cut to fit in door_control by copy_field, and as typed in kit.
      kit.drop_file_path = text;
      break;
    case Option::time_left:
      c.time_left = int16_t(parse_decimal(text));
      break;
    case Option::security:
      c.security_level = uint16_t(parse_decimal(text));
      break;
    case Option::handle:
      c.comm_handle = int16_t(parse_decimal(text));
      // Descriptor 0 is a valid choice, so the number alone could not tell whether the option was
      // given.
      c.handle_given = 1;
      break;
    case Option::charset:
      // Synchronet's %> gives these words, lower-cased.
      if (equal_ignore_case(text, "utf-8") || equal_ignore_case(text, "utf8")) {
        c.charset = charset_utf8;
      } else if (equal_ignore_case(text, "us-ascii") ||
                 equal_ignore_case(text, "ascii") ||
                 equal_ignore_case(text, "cbm-ascii")) {
        // Callers without 8-bit characters (cbm-ascii: Synchronet's word
        // for a Commodore terminal).
        c.charset = charset_ascii;
      } else {
        c.charset = charset_cp437;
        // A word such as "latin1" still selects cp437 but is kept for command_line_notes; "cp437"
        // itself is no cause for a note.
        unknown_charset = equal_ignore_case(text, "cp437") ? "" : value;
      }
      break;
    case Option::log:
      log_path_given = text;
      break;
    default:
      break;
  }
}

}  // namespace

// Empty when no -LOG was given. The pointer is into the variable above and holds until that is
// assigned again.
const char* command_line_log_path() { return log_path_given.c_str(); }

// Refers to the list itself, which the next parse empties; copy it to keep it longer.
const std::vector<std::string>& command_line_unknown_options() {
  return unknown_options;
}

const std::string& command_line_unknown_charset() { return unknown_charset; }

// Builds at most two lines, one for all unknown options together and one for the character set.
// "-FOO /BAR" gives "unknown options ignored: -FOO /BAR". The result is empty when there is
// nothing to tell.
std::vector<std::string> command_line_notes() {
  std::vector<std::string> notes;
  if (!unknown_options.empty()) {
    std::string line = unknown_options.size() == 1
                           ? "unknown option ignored: "
                           : "unknown options ignored: ";
    for (std::size_t i = 0; i < unknown_options.size(); ++i)
      line += (i ? " " : "") + unknown_options[i];
    notes.push_back(line);
  }
  if (!unknown_charset.empty())
    notes.push_back("unknown character set \"" + unknown_charset +
                    "\" for -CHARSET, using cp437");
  return notes;
}

void door_parse_command_line(int argc, char** argv) {
  DoorControl& c = door_control;
  // A null argv sets the error and leaves the other settings, and the lists of an earlier parse,
  // as they were.
  if (argv == nullptr) {
    c.last_error = door_error_bad_parameter;
    return;
  }
  c.command_line_used = 1;
  // Cleared so that a second parse does not report the first one's words again.
  unknown_options.clear();
  unknown_charset.clear();
  // Defaults for a door started by command line: ANSI on and 60 minutes. They must come before the
  // scan, or they would overwrite -GRAPHICS and -TIMELEFT.
  c.ansi = 1;
  c.time_left = 60;

  for (int i = 1; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    Option option;
    if (!find_option(argv[i], &option)) {
      // The table lookup strips one dash and finds no name "-version", so this word is tested
      // here, in exactly this spelling.
      if (std::string_view(argv[i]) == "--version") show_version();
      // A word with no "-" or "/" in front is passed over without a note.
      if (argv[i][0] == '-' || argv[i][0] == '/')
        unknown_options.emplace_back(argv[i]);
      continue;
    }
    const char* typed = argv[i];

    if (takes_one_argument(option)) {
      if (i + 1 >= argc || argv[i + 1] == nullptr) missing_parameter(typed);
      // Steps onto the value, so the loop goes on with the word after it.
      apply(option, argv[++i]);
      continue;
    }
    if (takes_words(option)) {
      // This asks for a following word of any kind; take_words then decides whether it belongs to
      // the value.
      if (i + 1 >= argc || argv[i + 1] == nullptr) missing_parameter(typed);
      if (option == Option::user_name) {
        take_words(argc, argv, &i, c.user_name, sizeof c.user_name);
      } else if (option == Option::location) {
        take_words(argc, argv, &i, c.user_location, sizeof c.user_location);
      } else {
        take_words(argc, argv, &i, c.bbs_name, sizeof c.bbs_name);
      }
      continue;
    }
    switch (option) {
      case Option::local:
        c.force_local = 1;
        break;
      case Option::help:
        // No break is needed, since show_help does not return.
        show_help(typed);
      case Option::no_fossil:
        c.no_fossil = 1;
        break;
      case Option::no_fifo:
        c.no_fifo = 1;
        break;
      case Option::silent:
        c.silent = 1;
        break;
      case Option::telnet:
        c.telnet = 1;
        break;
      case Option::allow_shell:
        c.allow_shell = 1;
        break;
      case Option::check:
        c.check_only = 1;
        break;
      case Option::graphics:
        // A following 0 or N turns ANSI off and is used up; anything else is
        // left for the scan (any word without leading digits reads as 0).
        if (i + 1 < argc && argv[i + 1] != nullptr &&
            (parse_decimal(argv[i + 1]) == 0 ||
             equal_ignore_case(argv[i + 1], "N"))) {
          c.ansi = 0;
          ++i;
        } else {
          // Reached by "-G" as the last word or before a number other than 0. In "-G 1" the scan
          // then meets the "1" as a plain word and passes over it.
          c.ansi = 1;
        }
        break;
      default:  // -PERSONALITY takes nothing and does nothing
        break;
    }
  }
}
