// Runs decoders side by side: each round runs every row's command once, in
// turn (interleaved, so a busy moment of the machine hits all rows alike),
// output to /dev/null; prints each row's best time, as MB/s of output and as
// a ratio over the faster of the rows named compress... and gzip..., and the
// fewest page faults a run of it took. Figures only; it asserts nothing. Used
// by benchmarks/lzw_bench.sh.
//   tool_unz_bench ROUNDS OUTPUT_BYTES ROW...
// A ROW is "LABEL=COMMAND ARG..." (split at blanks). A LABEL ending in "*"
// is timed by the number its command prints (seconds, as lzw_bench -s does),
// not by the process's wall time: the in-process decoder.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Row {
  std::string label;
  std::vector<std::string> argv;
  bool self_timed = false;
  double best = 1e30;
  long faults = -1;  // the fewest page faults of a run
};

// Runs |row| once; its time in seconds, or a negative number on failure.
// Sets |*faults| to the page faults the process took.
double run_once(const Row& row, long* faults) {
  int pipe_fds[2];
  if (row.self_timed && pipe(pipe_fds) != 0) return -1;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(row.self_timed ? pipe_fds[1] : null_fd, 1);
    if (row.self_timed) {
      close(pipe_fds[0]);
      close(pipe_fds[1]);
    }
    std::vector<char*> args;
    for (const std::string& a : row.argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  std::string printed;
  if (row.self_timed) {
    close(pipe_fds[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
      printed.append(buffer, n);
    close(pipe_fds[0]);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  *faults = usage.ru_minflt + usage.ru_majflt;
  double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
          .count();
  // compress exits 2 when it only warns; anything else beyond 1 is a failure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 2) return -1;
  return row.self_timed ? std::atof(printed.c_str()) : wall;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(
        stderr, "usage: tool_unz_bench ROUNDS OUTPUT_BYTES LABEL=COMMAND...\n");
    return 2;
  }
  int rounds = std::atoi(argv[1]);
  double bytes = std::atof(argv[2]);
  std::vector<Row> rows;
  for (int i = 3; i < argc; ++i) {
    std::string row_text = argv[i];
    std::size_t equals = row_text.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "tool_unz_bench: %s is not LABEL=COMMAND\n",
                   argv[i]);
      return 2;
    }
    Row row;
    row.label = row_text.substr(0, equals);
    if (!row.label.empty() && row.label.back() == '*') {
      row.self_timed = true;
      row.label.pop_back();
      row.label += " (in process)";
    }
    std::istringstream words(row_text.substr(equals + 1));
    for (std::string word; words >> word;) row.argv.push_back(word);
    rows.push_back(row);
  }
  for (int r = 0; r < rounds; ++r) {
    for (Row& row : rows) {
      long faults = 0;
      double t = run_once(row, &faults);
      if (t <= 0) {
        std::fprintf(stderr, "tool_unz_bench: %s failed\n", row.label.c_str());
        return 1;
      }
      if (t < row.best) row.best = t;
      if (row.faults < 0 || faults < row.faults) row.faults = faults;
    }
  }
  double peer = 1e30;
  for (const Row& row : rows)
    if (row.label.rfind("compress", 0) == 0 || row.label.rfind("gzip", 0) == 0)
      peer = std::min(peer, row.best);
  std::printf("  %-44s %9s %9s %7s  %s\n", "", "best ms", "MB/s", "faults",
              "vs faster peer");
  for (const Row& row : rows)
    std::printf("  %-44s %9.3f %9.1f %7ld  %5.2fx\n", row.label.c_str(),
                row.best * 1e3, bytes / row.best / 1e6, row.faults,
                peer / row.best);
  return 0;
}
