// gazette-tool-writer: the commands of gazette-tool that write the news files
// (pack, import). gazette-tool runs it for them, so that its other commands
// do without the libraries these two need.
#include <signal.h>

#include <cstdio>
#include <string_view>

#include "tools/import/import.h"
#include "tools/cli/tool.h"

int main(int argc, char** argv) {
  // Past a file-size limit (ulimit -f) a write fails with EFBIG and is told
  // like any other failed write, and the temporary files are removed,
  // instead of the signal ending the writer silently with them left behind.
  signal(SIGXFSZ, SIG_IGN);
  std::string_view name = argc > 1 ? argv[1] : "";
  if (name == "pack") return pack_main(argc - 1, argv + 1);
  if (name == "import") return import_main(argc - 1, argv + 1);
  std::fputs(
      "gazette-tool-writer runs \"gazette-tool pack\" and \"gazette-tool "
      "import\"; call gazette-tool.\n",
      stderr);
  return tool_exit_usage;
}
