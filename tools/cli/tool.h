// The commands of gazette-tool and what they share: exit codes, the option
// parser and the help texts. Each command lives in its own file.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Exit statuses of every command.
enum ToolExit {
  tool_exit_ok = 0,
  tool_exit_bad_data = 1,    // bad input or news files found (rejected, verify)
  tool_exit_usage = 2,       // wrong command line
  tool_exit_file_error = 3,  // a file missing, unreadable or not writable
  tool_exit_feed_failed = 4,  // import: some feeds failed, the rest written
};

// The text every help page ends with.
extern const char* const tool_exit_help;

// One option a command takes: "--name VALUE" or "--name=VALUE", or a flag
// "--name" that takes no value.
struct ToolOption {
  std::string_view name;  // with its dashes, e.g. "--directory"
  bool flag = false;      // given alone, as "--raw"
};

struct ToolArgs {
  std::vector<std::pair<std::string, std::string>> values;  // option, value
  std::vector<std::string> operands;
  bool help = false;  // -h or --help was given

  // The last value given for |name|, or |fallback|.
  std::string get(std::string_view name, std::string_view fallback) const;
  // True when the option (or flag) |name| was given.
  bool has(std::string_view name) const;
};

// Parses argv[1..argc-1] (argv[0] is the command's name). "--" ends the
// options; a lone "-" is an operand. False with |err| on an unknown option,
// one without its value or a flag given one.
bool tool_parse_args(int argc, char** argv, std::span<const ToolOption> options,
                     ToolArgs* args, std::string* err);

// Reads a number of seconds from 0 to 3600 (--lock-wait); false for
// anything else.
bool tool_parse_seconds(std::string_view text, int* seconds);

// Prints a command's help |text| and the exit statuses; returns tool_exit_ok.
int tool_show_help(const char* text);

// Prints "gazette-tool COMMAND: |message|" and a pointer to the help on
// standard error; returns tool_exit_usage.
int tool_usage_error(std::string_view command, std::string_view message);

// The commands. Each takes its own argv (argv[0] is the command's name) and
// returns the exit status. [pack.cc, inspect.cc, unz.cc]
int pack_main(int argc, char** argv);
int list_main(int argc, char** argv);
int cat_main(int argc, char** argv);
int verify_main(int argc, char** argv);
int unz_main(int argc, char** argv);
