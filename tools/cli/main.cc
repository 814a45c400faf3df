// gazette-tool: the sysop's utility for the door's news files. This file
// only dispatches; each command lives in its own file. pack and import run
// in gazette-tool-writer, beside this program (see tools/CMakeLists.txt).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tools/cli/tool.h"

namespace {

// The directory this program lies in, with its slash ("" when unknown).
std::string own_directory() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  std::string exe(self, std::size_t(n));
  return exe.substr(0, exe.rfind('/') + 1);
}

// Runs the command |argv|[0] in gazette-tool-writer: the one beside this
// program (the build tree, or both copied into one directory), else the
// one installed with it in ../libexec/gazette/. Returns only when neither
// can be started.
int run_writer(int argc, char** argv) {
  const std::string dir = own_directory();
  std::string beside = dir + "gazette-tool-writer";
  std::string parent =
      dir.size() > 1 ? dir.substr(0, dir.rfind('/', dir.size() - 2) + 1) : dir;
  std::string installed = parent + "libexec/gazette/gazette-tool-writer";
  std::vector<char*> args = {beside.data()};
  args.insert(args.end(), argv, argv + argc);
  args.push_back(nullptr);
  execv(beside.c_str(), args.data());
  int error = errno;
  if (error == ENOENT && !dir.empty()) {
    args[0] = installed.data();
    execv(installed.c_str(), args.data());
    error = errno;
    std::fprintf(stderr, "gazette-tool %s: cannot run %s or %s: %s\n", argv[0],
                 beside.c_str(), installed.c_str(), std::strerror(error));
    return tool_exit_file_error;
  }
  std::fprintf(stderr, "gazette-tool %s: cannot run %s: %s\n", argv[0],
               beside.c_str(), std::strerror(error));
  return tool_exit_file_error;
}

int help_main(int argc, char** argv);

struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

constexpr Command commands[] = {
    {"pack", run_writer, "build gazette.idx and gazette.dat from text files"},
    {"import", run_writer, "build them from RSS, Atom and JSON feeds"},
    {"list", list_main, "list the headlines in the order the door shows them"},
    {"cat", cat_main, "write one article's text to standard output"},
    {"verify", verify_main, "check the news files the way the door reads them"},
    {"unz", unz_main, "decode .Z files through the door's own decoder"},
    {"help", help_main, "list the commands, or show one command's options"},
};

// The command named |name|, or null after saying on standard error that
// there is none.
const Command* find(const char* name) {
  for (const Command& command : commands)
    if (command.name == name) return &command;
  std::fprintf(stderr,
               "gazette-tool: no command \"%s\"; try \"gazette-tool help\"\n",
               name);
  return nullptr;
}

int overview(std::FILE* out) {
  std::fputs(
      "Usage: gazette-tool COMMAND [OPTIONS] [ARGUMENTS]\n"
      "       gazette-tool --version\n"
      "\n"
      "Makes and checks the Gazette door's news files, gazette.idx (the\n"
      "headlines) and gazette.dat (the articles, each a .Z stream).\n"
      "\n"
      "Commands:\n",
      out);
  for (const Command& command : commands)
    std::fprintf(out, "  %-7.*s %s\n", int(command.name.size()),
                 command.name.data(), command.summary);
  std::fputs(
      "\n"
      "\"gazette-tool help COMMAND\" or \"gazette-tool COMMAND --help\" shows\n"
      "a command's options.\n\n",
      out);
  std::fputs(tool_exit_help, out);
  return tool_exit_ok;
}

const char help_help[] =
    "Usage: gazette-tool help [COMMAND]\n"
    "\n"
    "Lists the commands, or shows COMMAND's usage, options and exit status\n"
    "as \"gazette-tool COMMAND --help\" does. \"gazette-tool --version\"\n"
    "prints the version.\n";

int help_main(int argc, char** argv) {
  if (argc < 2) return overview(stdout);
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h") return tool_show_help(help_help);
  const Command* command = find(argv[1]);
  if (!command) return tool_exit_usage;
  char help_option[] = "--help";
  char* help_argv[] = {argv[1], help_option, nullptr};
  return command->run(2, help_argv);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    overview(stderr);
    return tool_exit_usage;
  }
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h") return overview(stdout);
  if (name == "--version") {
    std::puts("gazette-tool " GAZETTE_VERSION);
    return tool_exit_ok;
  }
  const Command* command = find(argv[1]);
  if (!command) return tool_exit_usage;
  return command->run(argc - 1, argv + 1);
}
