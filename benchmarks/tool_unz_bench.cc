// Speed of "gazette-tool unz" beside "compress -dc" and "gzip -dc" on the
// same .Z file, written by ncompress from generated text. Prints the best of
// three wall-clock runs of each; asserts nothing.
//   tool_unz_bench [PATH-TO-gazette-tool] [MEGABYTES]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double run_seconds(const std::string& command) {
  auto start = std::chrono::steady_clock::now();
  int status = std::system(command.c_str());
  auto end = std::chrono::steady_clock::now();
  if (status != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* build = std::getenv("GAZETTE_BUILD");
  std::string tool = argc > 1 ? argv[1]
                     : build  ? std::string(build) + "/tools/gazette-tool"
                              : "build/release/tools/gazette-tool";
  long megabytes = argc > 2 ? std::atol(argv[2]) : 64;
  char dir[] = "/tmp/gazette-bench-XXXXXX";
  if (!mkdtemp(dir)) return 1;
  std::string text = std::string(dir) + "/text";
  std::string z = text + ".Z";

  // News-like text: repeated words with varying numbers, so the dictionary
  // fills and the encoder clears it now and then.
  std::FILE* out = std::fopen(text.c_str(), "wb");
  if (!out) return 1;
  long bytes = 0;
  for (long i = 0; bytes < megabytes * 1000000; ++i)
    bytes += std::fprintf(out, "Item %ld of the Harrow Creek bulletin, line %ld\n",
                          i * 7919 % 100003, i);
  std::fclose(out);
  run_seconds("compress -c " + text + " > " + z);

  struct Decoder {
    const char* name;
    std::string command;
  };
  const Decoder decoders[] = {
      {"gazette-tool unz", "'" + tool + "' unz " + z + " > /dev/null"},
      {"compress -dc", "compress -dc < " + z + " > /dev/null"},
      {"gzip -dc", "gzip -dc < " + z + " > /dev/null"},
  };
  std::printf("%.1f MB of text, .Z of %s\n", bytes / 1e6, z.c_str());
  for (const Decoder& d : decoders) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) best = std::min(best, run_seconds(d.command));
    std::printf("%-18s %7.3f s  %7.1f MB/s\n", d.name, best, bytes / 1e6 / best);
  }
  std::system(("rm -rf " + std::string(dir)).c_str());
  return 0;
}
