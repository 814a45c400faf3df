// Pieces the news door's benchmarks share: a door directory on disk (the
// shipped screens, a DOOR.SYS, news made with the real compress) and the door
// started on a socket as a BBS starts it.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <string>

#include "newsfile/index_record.h"

inline void bench_write_file(const std::filesystem::path& path,
                             const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string bench_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The .Z stream of |text| as compress writes it (|scratch| holds the files
// on the way).
inline std::string bench_compress_text(const std::filesystem::path& scratch,
                                       const std::string& text) {
  bench_write_file(scratch / "text", text);
  std::string cmd = "compress -c '" + (scratch / "text").string() + "' > '" +
                    (scratch / "text.Z").string() + "'";
  (void)std::system(cmd.c_str());
  return bench_read_file(scratch / "text.Z");
}


// A DOOR.SYS (long form, 31 lines, CR LF) for an ANSI caller on node 1.
inline std::string bench_door_sys() {
  const char* lines[] = {"COM1:",   "38400",    "8",    "1",  "38400",
                         "Y",       "Y",        "Y",    "Y",  "Bench Caller",
                         "Here",    "1",        "2",    "X",  "100",
                         "1",       "01/01/24", "3600", "60", "GR",
                         "23",      "N",        "1",    "1",  "12/31/99",
                         "1",       "0",        "0",    "0",  "0",
                         "01/01/24"};
  std::string out;
  for (const char* l : lines) out += std::string(l) + "\r\n";
  return out;
}

// Makes |dir| a door directory: the files shipped in |samples| and a
// DOOR.SYS (the news files are the caller's to write).
inline void bench_door_dir(const std::filesystem::path& dir,
                           const std::filesystem::path& samples) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(samples))
    fs::copy_file(entry.path(), dir / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  bench_write_file(dir / "DOOR.SYS", bench_door_sys());
}

// Starts the door |binary| in |dir| on a socketpair, the door's end as
// descriptor 3 (-HANDLE 3) with |send_buffer| bytes of SO_SNDBUF (0: the
// system's), its standard streams on /dev/null. Gives its pid and puts the
// caller's end in |*fd|; ends the benchmark when no socketpair can be made.
inline pid_t bench_start_door(const std::string& binary,
                              const std::filesystem::path& dir, int send_buffer,
                              int* fd) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) std::exit(1);
  if (send_buffer > 0)
    setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &send_buffer,
               sizeof send_buffer);
  pid_t pid = fork();
  if (pid == 0) {
    int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    dup2(pair[1], 3);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl(binary.c_str(), binary.c_str(), "-HANDLE", "3", (char*)nullptr);
    _exit(127);
  }
  close(pair[1]);
  *fd = pair[0];
  return pid;
}
