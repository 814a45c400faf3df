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

#include "tools/tool.h"

namespace {

// Runs the command |argv|[0] in gazette-tool-writer, found in the directory
// of this program; returns only when it cannot be started.
int run_writer(int argc, char** argv) {
  std::string path = "gazette-tool-writer";
  char self[4096];
  // readlink does not terminate the text, so the string below is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    std::string exe(self, std::size_t(n));
    // Keeps the slash: "/usr/bin/gazette-tool" gives "/usr/bin/" and then the writer's name.
    // |path| must be final before |args| takes a pointer to its characters.
    path = exe.substr(0, exe.rfind('/') + 1) + path;
  }
  std::vector<char*> args = {path.data()};
  // main has already dropped the program's name, so it is put back here as the writer's path:
  // "gazette-tool pack x" starts the writer with {path, "pack", "x"}, the same layout this program
  // was given.
  args.insert(args.end(), argv, argv + argc);
  args.push_back(nullptr);
  execv(path.c_str(), args.data());
  std::fprintf(stderr, "gazette-tool %s: cannot run %s: %s\n", argv[0],
               path.c_str(), std::strerror(errno));
  return tool_exit_file_error;
}

// |run| gets the arguments from the command's own name on, so its argv[0] is "pack" or "list", and
// its result becomes the exit status.
struct Command {
  std::string_view name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

// Both the dispatch and the list in overview() come from this table, in this order. A name longer
// than seven characters would push its summary out of the column.
constexpr Command commands[] = {
    {"pack", run_writer, "build gazette.idx and gazette.dat from text files"},
    {"import", run_writer, "build them from RSS and Atom feeds"},
    {"list", list_main, "list the headlines in the order the door shows them"},
    {"cat", cat_main, "write one article's text to standard output"},
    {"verify", verify_main, "check the news files the way the door reads them"},
    {"unz", unz_main, "decode .Z files through the door's own decoder"},
};

// Exact, case-sensitive match; null when there is none. The result points into the constant table,
// so it stays valid for the whole run.
const Command* find(std::string_view name) {
  for (const Command& command : commands)
    if (command.name == name) return &command;
  return nullptr;
}

// Returns 0 so that main can return a requested overview directly as success.
int overview(std::FILE* out) {
  std::fputs(
      "Usage: gazette-tool COMMAND [OPTIONS] [ARGUMENTS]\n"
      "\n"
      "Makes and checks the Gazette door's news files, gazette.idx (the\n"
      "headlines) and gazette.dat (the articles, each a .Z stream).\n"
      "\n"
      "Commands:\n",
      out);
  // A string_view need not end in a NUL, so the length is passed as the precision.
  for (const Command& command : commands)
    std::fprintf(out, "  %-7.*s %s\n", int(command.name.size()),
                 command.name.data(), command.summary);
  std::fputs(
      "\n"
      "\"gazette-tool help COMMAND\" or \"gazette-tool COMMAND --help\" shows\n"
      "a command's options.\n\n",
      out);
  std::fputs(tool_exit_help, out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // No command at all is a usage error, so the overview goes to standard error; when asked for, it
  // goes to standard output.
  if (argc < 2) {
    overview(stderr);
    return tool_exit_usage;
  }
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h") return overview(stdout);
  if (name == "help") {
    if (argc < 3) return overview(stdout);
    const Command* command = find(argv[2]);
    if (!command) {
      std::fprintf(stderr, "gazette-tool: no command \"%s\"; try \"gazette-tool help\"\n",
                   argv[2]);
      return tool_exit_usage;
    }
    // "help list" is run as "list --help", so each command's help text stays with the command. The
    // array is there because argv needs writable characters, which a string literal does not give.
    // Words after the command name are ignored.
    char help_option[] = "--help";
    char* help_argv[] = {argv[2], help_option, nullptr};
    return command->run(2, help_argv);
  }
  const Command* command = find(name);
  if (!command) {
    std::fprintf(stderr,
                 "gazette-tool: no command \"%s\"; try \"gazette-tool help\"\n",
                 argv[1]);
    return tool_exit_usage;
  }
  return command->run(argc - 1, argv + 1);
}
