// Test helpers: where the built binaries and the sources lie, and scratch
// directories on disk that clean up after themselves.
#include "tests/testlib/testlib.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

// The environment wins; the build records its own directories as defaults,
// so a test binary run by hand finds them too.
std::string env_path(const char* variable, std::string_view relative) {
  const char* base = getenv(variable);
  // An empty variable counts as unset. Comparing string_views compares the text; comparing the two
  // pointers would not.
  if (base == nullptr || *base == '\0')
    base = std::string_view(variable) == "GAZETTE_BUILD" ? GAZETTE_BUILD_DIR
                                                         : GAZETTE_SOURCE_DIR;
  // The recorded default can be empty as well, so the fallback is tested again.
  if (base == nullptr || *base == '\0') {
    ADD_FAILURE() << variable
                  << " is not set: run the tests through ctest, or set it to "
                     "the build (GAZETTE_BUILD) or source (GAZETTE_SOURCE) "
                     "directory";
    // ADD_FAILURE does not end the test, so a path must still come back. An absolute one, such as
    // "/nonexistent-GAZETTE_BUILD-unset/x" for "x", keeps later lookups from landing in the
    // current directory.
    return "/nonexistent-" + std::string(variable) + "-unset/" +
           std::string(relative);
  }
  std::string path = base;
  if (!relative.empty()) {
    // "/b" and "/b/" both give "/b/x" for "x"; an empty |relative| gives the base unchanged.
    if (path.back() != '/') path += '/';
    path += relative;
  }
  return path;
}

}  // namespace

std::string build_path(std::string_view relative) {
  return env_path("GAZETTE_BUILD", relative);
}

std::string source_path(std::string_view relative) {
  return env_path("GAZETTE_SOURCE", relative);
}

ScratchDir::ScratchDir() {
  // A writable array, since mkdtemp puts the name it chose over the six X's.
  char name[] = "/tmp/gazette-test-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    ADD_FAILURE() << "mkdtemp under /tmp failed: " << strerror(errno);
    // path_ stays empty, which tells the destructor that there is nothing to remove.
    return;
  }
  path_ = name;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  // With an error_code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string ScratchDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the check below also sees errors that appear only then, such as
  // a full disk.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << file(name);
}

std::string ScratchDir::read(std::string_view name) const {
  std::ifstream in(file(name), std::ios::binary);
  if (!in) return "";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool ScratchDir::exists(std::string_view name) const {
  std::error_code ec;
  return std::filesystem::exists(file(name), ec);
}

std::vector<std::string> ScratchDir::list() const {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that cannot be opened sets |ec| and gives the end iterator, so the list is empty.
  for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

WorkingDirectory::WorkingDirectory(const std::string& path) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) {
    ADD_FAILURE() << "getcwd: " << std::strerror(errno);
    return;
  }
  // Kept before the change, so the destructor has a way back. When getcwd fails, old_ stays empty
  // and neither chdir is tried.
  old_ = cwd;
  if (chdir(path.c_str()) != 0)
    ADD_FAILURE() << "chdir " << path << ": " << std::strerror(errno);
}

WorkingDirectory::~WorkingDirectory() {
  // The current directory belongs to the whole process, so nested objects must end in reverse
  // order.
  if (!old_.empty() && chdir(old_.c_str()) != 0)
    ADD_FAILURE() << "chdir " << old_ << ": " << std::strerror(errno);
}

std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    // A line is added only at its '\n': "a\r\nb\n" gives "a" and "b", while text after the last
    // '\n' is not returned.
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  return lines;
}

std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // Waits for the shell to end; its exit status is dropped, so callers judge by the output alone.
  pclose(pipe);
  return out;
}

std::string luit_program() { return GAZETTE_LUIT; }

int listen_on_loopback(int backlog, int* port) {
  // Close-on-exec keeps programs the test starts from inheriting the listening socket.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed port asks the system to pick a free one at bind; getsockname then reads it back
  // into |address|.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    // Reached when any step fails; |*port| is left untouched.
    if (fd >= 0) close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

void unset_drop_file_variables() {
  for (const char* name : {"TASK", "RA", "QUICK", "PCB", "BBS"}) unsetenv(name);
}

std::string shell_quoted(const std::string& text) {
  // A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
