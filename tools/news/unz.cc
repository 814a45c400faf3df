// gazette-tool unz: decodes .Z files to standard output through the door's
// own decoder, so a sysop can check a stream exactly as the door reads it.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lzw/lzw.h"
#include "os/fd.h"
#include "tools/cli/tool.h"
#include "tools/news/mapped_file.h"
#include "tools/news/news_files.h"

namespace {

const char help[] =
    "Usage: gazette-tool unz FILE...\n"
    "\n"
    "Decodes each .Z file (Unix compress, 9 to 16 bit codes) to standard\n"
    "output through the door's own decoder; \"-\" reads standard input. It\n"
    "decodes every stream compress decodes: a code's string may be longer\n"
    "than the 8000 bytes the door takes (no article of at most 65535 bytes\n"
    "comes near). On invalid data it writes what decoded before the fault,\n"
    "names the file and the fault on standard error and exits 1.\n"
    "\n"
    "Example: gazette-tool unz story.Z > story.txt\n";

// Output is gathered into large writes; the decoder hands over pieces of at
// most 32767 bytes. A large piece with nothing waiting before it is written
// as it is: copying it first costs more than the write.
class Output {
 public:
  bool append(std::span<const unsigned char> bytes) {
    if (used_ == 0 && bytes.size() >= 16384) return write_all(bytes);
    if (used_ + bytes.size() > sizeof buffer_ && !flush()) return false;
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return true;
  }
  bool flush() {
    std::size_t used = used_;
    used_ = 0;
    return write_all(std::span<const unsigned char>(buffer_, used));
  }
  int error() const { return error_; }

 private:
  bool write_all(std::span<const unsigned char> bytes) {
    if (os_write_all(
            STDOUT_FILENO,
            std::string_view(reinterpret_cast<const char*>(bytes.data()),
                             bytes.size())))
      return true;
    error_ = errno;
    return false;
  }

  // The counts before the buffer, so that a short run touches one page;
  // the buffer on a cache line of its own, as the copies into it want.
  std::size_t used_ = 0;
  int error_ = 0;
  alignas(64) unsigned char buffer_[1 << 20];
};

Output output;

}  // namespace

int unz_main(int argc, char** argv) {
  ToolArgs args;
  std::string err;
  if (!tool_parse_args(argc, argv, {}, &args, &err))
    return tool_usage_error("unz", err);
  if (args.help) return tool_show_help(help);
  if (args.operands.empty())
    return tool_usage_error("unz", "name the .Z files to decode");
  // A general .Z tool: strings as long as any stream holds, where the door
  // stops at its stack of lzw_stack_size bytes.
  lzw_longest_string = 65536;
  int status = tool_exit_ok;
  for (const std::string& path : args.operands) {
    MappedFile file;
    if (!file.open(path, &err)) {
      std::fprintf(stderr, "gazette-tool unz: %s\n", err.c_str());
      status = tool_exit_file_error;
      continue;
    }
    DecodeStatus result = decode_stream(
        file.bytes(),
        [](std::span<const unsigned char> piece) {
          return output.append(piece);
        },
        &err);
    if (!output.flush()) result = DecodeStatus::sink_failed;
    if (result == DecodeStatus::sink_failed) {
      std::fprintf(stderr, "gazette-tool unz: cannot write the output: %s\n",
                   std::strerror(output.error()));
      return tool_exit_file_error;
    }
    if (result != DecodeStatus::ok) {
      std::fprintf(stderr, "gazette-tool unz: %s: %s\n", path.c_str(),
                   err.c_str());
      if (status == tool_exit_ok) status = tool_exit_bad_data;
    }
  }
  return status;
}
