// Decoding speed of the .Z decoder, in-process: streams are decoded through
// lzw_read with a byte source over a FILE* (getc_unlocked) or over memory,
// and the output rate is printed. Figures only; it asserts nothing.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzw/lzw.h"

namespace {

// The byte sources take no arguments, so their state lives in these globals. This one is non-null
// only while decode_one reads from a file, and its cleanup relies on that.
FILE* source_file = nullptr;
int file_source() {
  // The unlocked call skips the stream lock that getc takes for each byte; only this thread uses
  // the stream.
  int c = getc_unlocked(source_file);
  return c == EOF ? -1 : c;
}

// Both pointers borrow from a vector in main that must stay unchanged during a decode. decode_one
// rewinds them on each call, so every round starts at the first byte.
const unsigned char* memory_pos = nullptr;
const unsigned char* memory_end = nullptr;
// The bytes are unsigned, so 0xFF comes back as 255 and can't be mistaken for the -1 that marks
// the end.
int memory_source() { return memory_pos < memory_end ? *memory_pos++ : -1; }

bool read_file(const char* path, std::vector<unsigned char>* bytes) {
  FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  unsigned char chunk[65536];
  std::size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + got);
  // fread gives 0 both at the end and on an error, so ferror has to tell them apart before the
  // stream is closed.
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

void usage() {
  std::fprintf(
      stderr,
      "usage: lzw_bench [-b BYTES] [-l] [-m] [-r ROUNDS] [-s] [-w] FILE.Z...\n"
      "  -b BYTES   lzw_read piece size, 1..32767 (default 32767)\n"
      "  -l         strings as long as a .Z stream holds, as gazette-tool "
      "unz\n"
      "             takes them (default: the door's 8000 bytes)\n"
      "  -m         byte source over the file in memory (default: "
      "getc_unlocked on the open file)\n"
      "  -r ROUNDS  decode everything ROUNDS times, report the best "
      "(default 3)\n"
      "  -s         print only the best time, in seconds\n"
      "  -w         write the decoded bytes to standard output (one "
      "round)\n");
}

// Decodes |path| once; adds to |*out_bytes|. False with a message on failure.
bool decode_one(const char* path, const std::vector<unsigned char>* in_memory,
                unsigned char* buffer, int count, bool write_out,
                std::size_t* out_bytes) {
  LzwByteSource source;
  if (in_memory) {
    memory_pos = in_memory->data();
    memory_end = memory_pos + in_memory->size();
    source = memory_source;
  } else {
    source_file = std::fopen(path, "rb");
    if (!source_file) {
      std::fprintf(stderr, "lzw_bench: cannot open %s\n", path);
      return false;
    }
    // The buffer size has to be set before the first read from the stream.
    std::setvbuf(source_file, nullptr, _IOFBF, 1 << 16);  // reads as compress's
    source = file_source;
  }
  bool ok = true;
  int16_t opened = lzw_open(source);
  if (opened != 0) {
    std::fprintf(stderr, "lzw_bench: %s: lzw_open gave %d\n", path, opened);
    ok = false;
  }
  while (ok) {
    // The cast loses nothing because main keeps count within 1..32767, the positive range of
    // int16_t.
    int16_t got = lzw_read(buffer, static_cast<int16_t>(count));
    if (got < 0) {
      std::fprintf(stderr, "lzw_bench: %s: invalid data\n", path);
      ok = false;
      break;
    }
    *out_bytes += static_cast<std::size_t>(got);
    if (write_out) std::fwrite(buffer, 1, static_cast<std::size_t>(got), stdout);
    // A piece shorter than asked for ends the stream. With pieces of 32767, a 65534-byte output
    // takes two full reads and a third that gives 0.
    if (got < count) break;
  }
  // Failed decodes come through here too, so the file is closed on every path after a successful
  // open.
  if (source_file) {
    std::fclose(source_file);
    source_file = nullptr;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 32767;
  int rounds = 3;
  bool in_memory = false;
  bool write_out = false;
  bool seconds_only = false;
  std::vector<const char*> paths;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-b") && i + 1 < argc) {
      // atoi gives 0 for text that isn't a number, which the range check after the loop turns into
      // the usage message.
      count = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "-r") && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "-l")) {
      lzw_longest_string = 65536;
    } else if (!std::strcmp(argv[i], "-m")) {
      in_memory = true;
    } else if (!std::strcmp(argv[i], "-s")) {
      seconds_only = true;
    } else if (!std::strcmp(argv[i], "-w")) {
      write_out = true;
    } else if (argv[i][0] == '-') {
      usage();
      return 2;
    } else {
      paths.push_back(argv[i]);
    }
  }
  if (paths.empty() || count < 1 || count > 32767 || rounds < 1) {
    usage();
    return 2;
  }
  if (write_out) rounds = 1;

  // Filled only with -m, and before the clock starts, so loading the files isn't part of the
  // measured time.
  std::vector<std::vector<unsigned char>> contents(paths.size());
  std::size_t in_bytes = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat info;
    if (stat(paths[i], &info) != 0 ||
        (in_memory && !read_file(paths[i], &contents[i]))) {
      std::fprintf(stderr, "lzw_bench: cannot read %s\n", paths[i]);
      return 1;
    }
    in_bytes += static_cast<std::size_t>(info.st_size);
  }

  std::vector<unsigned char> buffer(static_cast<std::size_t>(count));
  double best = 0;
  std::size_t out_bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    // Reset each round, so the total is one round's output however many rounds run.
    out_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!decode_one(paths[i], in_memory ? &contents[i] : nullptr, buffer.data(),
                      count, write_out, &out_bytes))
        return 1;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The first round is always taken, since best starts at 0 and no time would be below it.
    if (round == 0 || seconds < best) best = seconds;
  }
  // Standard output holds the decoded bytes here, so no figures may be mixed into it.
  if (write_out) return 0;
  if (seconds_only) {
    std::printf("%.6f\n", best);
    return 0;
  }
  // Megabytes are 10^6 bytes: 50,000,000 bytes with a best time of 0.25 s print as 200.0 MB/s.
  double megabytes = static_cast<double>(out_bytes) / 1e6;
  std::printf(
      "lzw_bench: %zu stream(s), %.2f MB in, %.2f MB out, pieces of %d, %s "
      "source: best of %d rounds %.4f s, %.1f MB/s\n",
      paths.size(), static_cast<double>(in_bytes) / 1e6, megabytes, count,
      in_memory ? "memory" : "file", rounds, best, best > 0 ? megabytes / best : 0.0);
  return 0;
}
