// Figures for the news door, driven as a BBS drives it (DOOR.SYS and a socket
// as descriptor 3): start-up to the main menu with a full index, and Enter to
// the first page of an article, each beside a reference tool timed in the
// same run. Usage: news_bench GAZETTE_BINARY SAMPLES_DOOR_DIR
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/bench_door.h"
#include "list/list.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs |command| through the shell; its wall time in ms.
double time_command(const std::string& command) {
  auto start = Clock::now();
  if (std::system(command.c_str()) == -1) return -1;
  return ms_since(start);
}

// Article text of about |size| bytes of words.
std::string article(size_t size, uint32_t seed) {
  std::string text = "Mon 1 Jan 2024, Gazette~";
  while (text.size() < size) {
    seed = seed * 1103515245 + 12345;
    int length = 2 + (seed >> 16) % 8;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      text.push_back(char('a' + (seed >> 16) % 26));
    }
    text.push_back(' ');
  }
  return text + "~";
}

// The door on a socketpair, read until a text arrives.
class Door {
 public:
  Door(const std::string& binary, const fs::path& dir) {
    pid_ = bench_start_door(binary, dir, 0, &fd_);
  }
  ~Door() {
    if (fd_ >= 0) close(fd_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void send(const std::string& keys) {
    if (write(fd_, keys.data(), keys.size()) < 0) std::exit(1);
  }
  // Reads until |text| arrives after everything seen so far; false after 60 s.
  bool wait_for(const std::string& text) {
    auto start = Clock::now();
    for (;;) {
      size_t at = output_.find(text, mark_);
      if (at != std::string::npos) {
        mark_ = at + text.size();
        return true;
      }
      if (ms_since(start) > 60000) return false;
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        char buf[65536];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, size_t(n));
      }
    }
  }
  // Ends the door from the browser ("q" there, "q" at the menu) and gives
  // its peak resident memory in KiB.
  long quit() {
    send("qq");
    // Keep reading: a door that cannot send cannot end.
    char buf[65536];
    while (read(fd_, buf, sizeof buf) > 0) {
    }
    rusage usage{};
    int status = 0;
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    return usage.ru_maxrss;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string output_;
  size_t mark_ = 0;
};

// Gets a fresh door to the browser; the time from the main screen's last
// byte (the index is loaded after it) to the browser's first headline. The
// time from |started| to the title screen goes to |*to_title|.
double menu_then_browser(Door& door, const std::string& first_headline,
                         Clock::time_point started = Clock::now(),
                         double* to_title = nullptr) {
  if (!door.wait_for("Hit any key")) std::exit(2);
  if (to_title) *to_title = ms_since(started);
  door.send(" ");
  if (!door.wait_for("Press R, S, I or Q")) std::exit(2);  // gazmain's end
  auto start = Clock::now();
  door.send("s");
  if (!door.wait_for(first_headline)) std::exit(2);
  return ms_since(start);
}

// The part of the load no reading can save: one element per headline as the
// list allocates it (its link header and the record), each filled once, in
// a fresh process (news_bench --allocate N) so that the heap is as new as the
// door's. The time in ms, taken inside that process.
double allocation_alone_ms(int count) {
  std::string command = "'" + fs::read_symlink("/proc/self/exe").string() +
                        "' --allocate " + std::to_string(count);
  FILE* child = popen(command.c_str(), "r");
  if (!child) return -1;
  double ms = -1;
  if (std::fscanf(child, "%lf", &ms) != 1) ms = -1;
  pclose(child);
  return ms;
}

int allocate_main(int count) {
  auto start = Clock::now();
  void* chain = nullptr;  // each block holds the one before, as a list would
  for (int i = 0; i < count; ++i) {
    auto* b = static_cast<unsigned char*>(list_alloc_node(sizeof(IndexRecord)));
    std::memset(b, i & 0xFF, sizeof(IndexRecord));
    std::memcpy(b, &chain, sizeof chain);
    chain = b;
  }
  std::printf("%.3f\n", ms_since(start));
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--allocate") == 0)
    return allocate_main(std::atoi(argv[2]));
  if (argc != 3) {
    std::fprintf(stderr, "usage: news_bench GAZETTE_BINARY SAMPLES_DOOR_DIR\n");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string binary = fs::absolute(argv[1]).string();
  char scratch_name[] = "/tmp/gazette-bench-XXXXXX";
  if (!mkdtemp(scratch_name)) return 1;
  fs::path scratch = scratch_name;
  const int runs = 5;

  std::printf("Gazette news door benchmark (median of %d runs)\n\n", runs);
  std::printf("Start-up, index load and the browser's first page\n");
  for (int records : {32767, 100000}) {
    fs::path dir = scratch / ("index" + std::to_string(records));
    bench_door_dir(dir, argv[2]);
    std::string z = bench_compress_text(scratch, article(1000, 7));
    bench_write_file(dir / "gazette.dat", z);
    std::string index;
    index.reserve(size_t(records) * index_record_size);
    for (int i = 1; i <= records; ++i)
      index += index_record_bytes(uint32_t(z.size()), 1,
                                  "Headline number " + std::to_string(i));
    bench_write_file(dir / "gazette.idx", index);
    std::vector<double> door_ms, title_ms, cat_ms, alone_ms;
    long peak = 0;
    for (int run = 0; run < runs; ++run) {
      auto started = Clock::now();
      Door door(binary, dir);
      double to_title = 0;
      door_ms.push_back(menu_then_browser(door, "Headline number " + std::to_string(records),
                                          started, &to_title));
      title_ms.push_back(to_title);
      peak = std::max(peak, door.quit());
      cat_ms.push_back(time_command("cat '" + (dir / "gazette.idx").string() + "' > /dev/null"));
      alone_ms.push_back(allocation_alone_ms(records));
    }
    // The index is loaded between the main screen and the browser, so the
    // second figure is the load (and a page of headlines) beside cat.
    std::printf("  %6d headlines (%zu-byte index): start to title %5.1f ms, main screen"
                " to first headline %6.1f ms, peak RSS %ld KiB;"
                "  reference cat of the index %4.1f ms (%.1fx)\n",
                records, index.size(), median(title_ms), median(door_ms), peak,
                median(cat_ms), median(door_ms) / median(cat_ms));
    std::printf(
        "         of which the list's %d elements alone (allocation and first "
        "touch,"
        " a fresh process) %4.1f ms (%.1fx cat)\n",
        records, median(alone_ms), median(alone_ms) / median(cat_ms));
  }

  std::printf("\nEnter to the first page of an article (its pause prompt shown)\n");
  for (size_t size : {1000u, 16000u, 60000u}) {
    fs::path dir = scratch / ("article" + std::to_string(size));
    bench_door_dir(dir, argv[2]);
    std::string z = bench_compress_text(scratch, article(size, 11));
    bench_write_file(dir / "gazette.dat", z);
    bench_write_file(dir / "article.Z", z);
    bench_write_file(dir / "gazette.idx",
                     index_record_bytes(uint32_t(z.size()), 1, "The article"));
    std::vector<double> door_ms, compress_ms, gzip_ms;
    for (int run = 0; run < runs; ++run) {
      Door door(binary, dir);
      menu_then_browser(door, "The article");
      auto start = Clock::now();
      door.send("\r");
      if (!door.wait_for(" Hit any key ")) return 2;
      door_ms.push_back(ms_since(start));
      // A key for the rest, then Q: it closes a short article at its end
      // and a long one at its next page's prompt.
      door.send("x");
      door.send("q");
      door.quit();
      std::string z_path = (dir / "article.Z").string();
      compress_ms.push_back(time_command("compress -dc '" + z_path + "' > /dev/null"));
      gzip_ms.push_back(time_command("gzip -dc '" + z_path + "' > /dev/null"));
    }
    std::printf("  %5zu-byte text (%5zu bytes .Z): door %6.1f ms;"
                "  reference compress -dc %5.1f ms, gzip -dc %5.1f ms\n",
                size, z.size(), median(door_ms), median(compress_ms), median(gzip_ms));
  }
  fs::remove_all(scratch);
  return 0;
}
