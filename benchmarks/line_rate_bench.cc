// How long each screen of the news door takes to reach a caller on a slow
// line (the door's end of the socket holding 4 KB, the caller taking bytes
// at 2400, 9600 and 38400 bit/s), beside the time its bytes need at that
// rate; then a 16 KB article read to its last word at 2400 bit/s, a key a
// page, in bytes on the line per line of text and against the time its text
// alone needs. Prints figures; not a test. Usage: line_rate_bench
// GAZETTE_BINARY SAMPLES_DOOR_DIR
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "benchmarks/bench_door.h"
#include "news/viewer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A news story of 16 KB in words of everyday length, its last word
// "LAST-WORD".
std::string long_body() {
  const char* words[] = {"council",   "bridge", "harbour", "the", "of",
                         "residents", "and",    "meeting", "a",   "evening"};
  std::string body;
  for (int i = 0; body.size() < 16 * 1024; ++i)
    body += std::string(words[i * 7 % 10]) + (i % 9 == 8 ? ". " : " ");
  return body + "LAST-WORD";
}

// The door directory: the shipped screens, a DOOR.SYS, an article of twenty
// lines, one too wide for a window (its error window) and, third in the
// list, the 16 KB story.
void set_up(const fs::path& dir, const fs::path& samples) {
  bench_door_dir(dir, samples);
  std::string lines;
  for (int i = 1; i <= 20; ++i) {
    char word[16];
    std::snprintf(word, sizeof word, "Line%02d", i);
    lines += std::string(word) + std::string(30, '-') + " ";
  }
  std::string story = bench_compress_text(dir, "Day~" + long_body() + "~");
  std::string wide =
      bench_compress_text(dir, "Day~" + std::string(74, 'W') + "~");
  std::string twenty = bench_compress_text(dir, "Day~" + lines + "~");
  bench_write_file(dir / "gazette.dat", story + wide + twenty);
  bench_write_file(
      dir / "gazette.idx",
      index_record_bytes(uint32_t(story.size()), 1, "Long story") +
          index_record_bytes(uint32_t(wide.size()), uint32_t(story.size() + 1),
                             "Too wide") +
          index_record_bytes(uint32_t(twenty.size()),
                             uint32_t(story.size() + wide.size() + 1),
                             "Twenty lines"));
}

// The door on a socketpair whose door end holds |send_buffer| bytes (0: the
// system's), read at |bytes_per_second| (0: as fast as it comes).
class Door {
 public:
  Door(const std::string& binary, const fs::path& dir, int send_buffer,
       int bytes_per_second)
      : rate_(bytes_per_second) {
    pid_ = bench_start_door(binary, dir, send_buffer, &fd_);
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    last_ = Clock::now();
  }
  ~Door() {
    close(fd_);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  void send(const std::string& keys) {
    if (!keys.empty() && write(fd_, keys.data(), keys.size()) < 0) std::exit(1);
  }
  // Reads for at most |ms| as the caller's rate allows (a 16-byte burst, a
  // UART's FIFO); false once the door has closed the line.
  bool read_for(int ms) {
    std::size_t most = 65536;
    if (rate_ > 0) {
      auto now = Clock::now();
      allowance_ = std::min(
          16.0, allowance_ +
                    std::chrono::duration<double>(now - last_).count() * rate_);
      last_ = now;
      if (allowance_ < 1) {
        poll(nullptr, 0, std::min(ms, int(1000 / rate_) + 1));
        return true;
      }
      most = std::size_t(allowance_);
    }
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return true;
    char buffer[65536];
    ssize_t n = read(fd_, buffer, most);
    if (n == 0) return false;
    if (n > 0) {
      output_.append(buffer, std::size_t(n));
      allowance_ -= double(n);
    }
    return true;
  }
  // Reads until nothing comes for |quiet_ms|.
  void settle(int quiet_ms) {
    for (;;) {
      std::size_t before = output_.size();
      read_for(quiet_ms);
      if (output_.size() == before) return;
    }
  }
  const std::string& output() const { return output_; }
  // From now on the caller takes |bytes_per_second| (0: all that comes).
  void set_rate(int bytes_per_second) {
    rate_ = bytes_per_second;
    allowance_ = 0;
    last_ = Clock::now();
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  int rate_;
  double allowance_ = 0;
  Clock::time_point last_;
  std::string output_;
};

struct Step {
  const char* screen;
  const char* keys;
};
const Step steps[] = {
    {"title", ""},           {"main screen", " "}, {"list", "s"},
    {"article", "\r"},       {"article end", "x"}, {"list again", "x"},
    {"error window", "d\r"},
};

// Opens the 16 KB story (third in the list) on a door read at full speed,
// then lets the caller's modem take |rate| bit/s from Enter on; a key at each
// " Hit any key " once it has arrived. False when the door closed the line.
// |*sent| counts the bytes from Enter to the story's last word, |*pages| the
// pages, |*seconds| the time.
bool read_long_story(Door& door, int rate, std::size_t* sent, int* pages,
                     double* seconds) {
  for (const char* keys : {"", " ", "s", "dd"}) {
    door.send(keys);
    door.settle(500);
  }
  door.set_rate(rate / 10);
  const std::size_t from = door.output().size();
  auto start = Clock::now();
  door.send("\r");
  std::size_t page_from = from;
  bool whole = false, open = true;
  *pages = 1;
  while (seconds_since(start) < 900) {
    if (!(open = door.read_for(20))) break;
    const std::string& out = door.output();
    if (out.find("LAST-WORD", from) != std::string::npos) {
      whole = true;
      break;
    }
    std::size_t prompt = out.find(" Hit any key ", page_from);
    if (prompt != std::string::npos) {
      page_from = prompt + 13;
      ++*pages;
      door.send("x");
    }
  }
  *seconds = seconds_since(start);
  if (open) door.settle(500);
  *sent = door.output().size() - from;
  return whole;
}

// The story's figures: bytes per line of text read at full speed, and at
// 2400 bit/s the time its last word took beside the time its text alone
// needs at that rate.
void long_story_figures(const std::string& binary, const fs::path& dir) {
  const std::string body = long_body();
  const int text_lines = viewer_wrap(body, [](std::string_view) {});
  std::size_t sent = 0;
  int pages = 0;
  double seconds = 0;
  {
    Door fast(binary, dir, 0, 0);
    read_long_story(fast, 0, &sent, &pages, &seconds);
  }
  std::printf(
      "\nA %zu-byte story of %d lines of text, a key at each of its %d"
      " pages:\n  %zu bytes on the line from Enter to its last word: %.1f"
      " bytes per line of text, %.2f times the text\n",
      body.size(), text_lines, pages, sent, double(sent) / text_lines,
      double(sent) / double(body.size()));
  const int rate = 2400;
  Door slow(binary, dir, 4096, 0);
  bool whole = read_long_story(slow, rate, &sent, &pages, &seconds);
  const double need = double(body.size()) * 10 / rate;
  if (whole)
    std::printf(
        "  at %d bit/s: its last word arrived after %.1f s; its text alone"
        " needs %.1f s (ratio %.2f)\n",
        rate, seconds, need, seconds / need);
  else
    std::printf(
        "  at %d bit/s: its last word never arrived (%s after %.1f s, %zu"
        " bytes in); its text alone needs %.1f s\n",
        rate, seconds < 900 ? "the door hung up" : "given up", seconds, sent,
        need);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: line_rate_bench GAZETTE_BINARY SAMPLES_DOOR_DIR\n");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::string binary = fs::absolute(argv[1]).string();
  char scratch_name[] = "/tmp/gazette-rate-bench-XXXXXX";
  if (!mkdtemp(scratch_name)) return 1;
  fs::path dir = scratch_name;
  set_up(dir, argv[2]);

  // The bytes of each screen, read at full speed from a roomy socket.
  std::vector<std::string> screens;
  {
    Door door(binary, dir, 0, 0);
    for (const Step& step : steps) {
      std::size_t before = door.output().size();
      door.send(step.keys);
      door.settle(500);
      screens.push_back(door.output().substr(before));
    }
  }

  std::printf(
      "Each screen on a slow line (send buffer 4 KB): seconds until it"
      " arrived whole,\nbeside the seconds its bytes need at the rate"
      " (8N1, ten bits a byte)\n\n%-13s %6s",
      "screen", "bytes");
  const int rates[] = {2400, 9600, 38400};
  for (int rate : rates) {
    char heading[40];
    std::snprintf(heading, sizeof heading, "%d bit/s: arrived / need", rate);
    std::printf("   %-30s", heading);
  }
  std::printf("\n");
  std::vector<std::vector<double>> took(std::size(steps));
  for (int rate : rates) {
    Door door(binary, dir, 4096, rate / 10);
    for (std::size_t i = 0; i < std::size(steps); ++i) {
      std::size_t before = door.output().size();
      auto start = Clock::now();
      door.send(steps[i].keys);
      double limit = 30 + 3.0 * double(screens[i].size()) * 10 / rate;
      while (door.output().size() - before < screens[i].size() &&
             seconds_since(start) < limit)
        if (!door.read_for(20)) break;
      double seconds = seconds_since(start);
      bool whole =
          door.output().compare(before, std::string::npos, screens[i]) == 0;
      took[i].push_back(whole ? seconds : -1);
    }
  }
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    std::printf("%-13s %6zu", steps[i].screen, screens[i].size());
    for (std::size_t r = 0; r < std::size(rates); ++r) {
      double need = double(screens[i].size()) * 10 / rates[r];
      if (took[i][r] < 0)
        std::printf("   %7s / %6.2f (ratio   - )", "never", need);
      else
        std::printf("   %7.2f / %6.2f (ratio %4.2f)", took[i][r], need,
                    took[i][r] / need);
    }
    std::printf("\n");
  }
  long_story_figures(binary, dir);
  fs::remove_all(dir);
  return 0;
}
