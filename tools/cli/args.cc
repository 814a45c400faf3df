// The option parser every gazette-tool command uses, and the shared pieces of
// its messages and help pages.
#include <cstdio>

#include "tools/cli/tool.h"

// Checks a command's argv against its own option table and prints the help and error text that
// commands share. tool_parse_args appends each option to values in command-line order, and get and
// has search that list by name. A failed parse leaves its reason in err and whatever was stored
// before it in args.
const char* const tool_exit_help =
    "Exit status: 0 done; 1 bad data found (input rejected, a feed that\n"
    "failed or held no articles, or news files that the door would\n"
    "misread); 2 wrong command line (also pack or import onto news that\n"
    "holds articles without --append or --replace); 3 a file missing,\n"
    "unreadable or not writable; 4 (import) some feeds failed, the news was\n"
    "written from the others.\n";

std::string ToolArgs::get(std::string_view name,
                          std::string_view fallback) const {
  // A flag is stored with an empty value, so get returns "" for it, not the fallback.
  for (auto it = values.rbegin(); it != values.rend(); ++it)
    if (it->first == name) return it->second;
  return std::string(fallback);
}

bool ToolArgs::has(std::string_view name) const {
  for (const auto& [option, value] : values)
    if (option == name) return true;
  return false;
}

bool tool_parse_args(int argc, char** argv, std::span<const ToolOption> options,
                     ToolArgs* args, std::string* err) {
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      args->operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    // Parsing goes on after a help option, so a bad option behind it still fails the parse.
    if (arg == "-h" || arg == "--help") {
      args->help = true;
      continue;
    }
    std::string_view name = arg;
    std::string_view value;
    bool inline_value = false;
    // Only the first "=" splits: "--source=a=b" gives "a=b". inline_value tells "--source=", an
    // empty value, from a missing one.
    if (std::size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    const ToolOption* known = nullptr;
    for (const ToolOption& option : options)
      if (option.name == name) known = &option;
    if (!known) {
      *err = "unknown option " + std::string(name);
      return false;
    }
    if (known->flag) {
      if (inline_value) {
        *err = "option " + std::string(name) + " takes no value";
        return false;
      }
    } else if (!inline_value) {
      if (i + 1 >= argc) {
        *err = "option " + std::string(name) + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like: "--source --append" stores "--append"
      // as the value.
      value = argv[++i];
    }
    args->values.emplace_back(std::string(name), std::string(value));
  }
  return true;
}

bool tool_parse_seconds(std::string_view text, int* seconds) {
  // Four digits keep n at 9999 or less, so it cannot overflow; "0030" reads as 30, "00030" is
  // refused.
  if (text.empty() || text.size() > 4) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 3600) return false;
  *seconds = n;
  return true;
}

int tool_show_help(const char* text) {
  std::fputs(text, stdout);
  std::fputs("\n", stdout);
  std::fputs(tool_exit_help, stdout);
  return tool_exit_ok;
}

int tool_usage_error(std::string_view command, std::string_view message) {
  // A string_view need not end in a NUL, hence the explicit lengths.
  std::fprintf(stderr,
               "gazette-tool %.*s: %.*s\n"
               "Try \"gazette-tool help %.*s\".\n",
               int(command.size()), command.data(), int(message.size()),
               message.data(), int(command.size()), command.data());
  return tool_exit_usage;
}
