// A command run for a benchmark's figures: spawned (not forked, so its peak
// memory does not start from the benchmark's) with its output to /dev/null.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

struct BenchRun {
  double ms = -1;     // wall time; negative when the command failed
  double rss_mb = 0;  // peak resident memory
};

// Runs |argv| (argv[0] a path) to its end; ms stays negative when it could
// not be started or did not exit with status 0.
inline BenchRun bench_spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0);
  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  int spawned =
      posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return {};
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  BenchRun r;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
    r.ms = std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now() - start)
               .count();
  r.rss_mb = double(usage.ru_maxrss) / 1024.0;
  return r;
}
