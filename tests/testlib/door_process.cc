// A door under test: a child process on a real line (socketpair or pty),
// read with poll, every byte kept and fed to a VT screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/testlib/testlib.h"

// Runs a child program on one end of a socketpair or pty and plays the caller at the other end.
// The constructor builds the line and forks; after that read_some is the one place that takes
// bytes off the line, appending them to output_ and feeding them to screen_. The waiting methods
// loop over it until a deadline, so the screen moves on only while some method is reading. The
// fields fd_, pid_ and status_ record whether the line is open and whether the child has been
// reaped, and the other methods test them before acting.
extern char** environ;

namespace {

long long now_ms() {
  timespec ts;
  // The monotonic clock keeps every deadline here unaffected when the system time is changed.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// |bytes| with control bytes shown as \xNN, for failure messages.
std::string printable(std::string_view bytes) {
  std::string out;
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    // The backslash is escaped too, so a \x in the result always marks an escaped byte: ESC
    // becomes \x1B and a backslash \x5C.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(ch);
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// The child's environment: ours, with |extra| entries added or replacing
// those of the same name.
std::vector<std::string> child_environment(
    const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string_view entry = *e;
    std::string_view name = entry.substr(0, entry.find('='));
    // Names are compared up to the equals sign, so an extra TERM=ansi drops an inherited
    // TERM=xterm instead of leaving two entries for the child to choose from.
    bool replaced = false;
    for (const std::string& x : extra)
      if (std::string_view(x).substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) env.emplace_back(entry);
  }
  for (const std::string& x : extra) env.push_back(x);
  return env;
}

// After fork: only async-signal-safe calls. Reports |what| on stderr and
// ends the child with 127.
[[noreturn]] void child_fail(const char* what) {
  // Taken first, because the writes below may change errno.
  const char* reason = strerror(errno);
  (void)!write(2, "DoorProcess child: ", 19);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, strlen(reason));
  (void)!write(2, "\n", 1);
  _exit(127);
}

}  // namespace

// Each failure before the fork is recorded as a test failure and returns without setting pid_ or
// fd_. A failure in the child shows up only as exit status 127, mostly with a line in the stdout
// file. argv[0] must be a path, since execve does not search PATH.
DoorProcess::DoorProcess(const std::vector<std::string>& argv,
                         const std::string& cwd, LineKind kind,
                         const std::vector<std::string>& env,
                         int send_buffer) {
  if (argv.empty()) {
    ADD_FAILURE() << "DoorProcess: empty argv";
    return;
  }
  char stdout_name[] = "/tmp/gazette-door-stdout-XXXXXX";
  int out_fd = mkstemp(stdout_name);
  if (out_fd < 0) {
    ADD_FAILURE() << "DoorProcess: mkstemp: " << strerror(errno);
    return;
  }
  set_cloexec(out_fd);
  stdout_file_ = stdout_name;

  int ours = -1, theirs = -1;
  if (kind == LineKind::socket) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
      ADD_FAILURE() << "DoorProcess: socketpair: " << strerror(errno);
      close(out_fd);
      return;
    }
    ours = pair[0];
    theirs = pair[1];
    // Set on the child's end, because it is the child's writes that must block once the buffer is
    // full.
    if (send_buffer > 0 &&
        setsockopt(theirs, SOL_SOCKET, SO_SNDBUF, &send_buffer,
                   sizeof send_buffer) != 0)
      ADD_FAILURE() << "DoorProcess: SO_SNDBUF: " << strerror(errno);
  } else {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&ours, &theirs, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "DoorProcess: openpty: " << strerror(errno);
      close(out_fd);
      return;
    }
    // Without close-on-exec, another child started by the same test would inherit these and keep
    // the line open after this one ended.
    set_cloexec(ours);
    set_cloexec(theirs);
  }

  // Everything the child needs is built before fork.
  std::vector<std::string> env_strings = child_environment(env);
  std::vector<char*> child_argv, child_env;
  for (const std::string& a : argv) child_argv.push_back(const_cast<char*>(a.c_str()));
  child_argv.push_back(nullptr);
  // These pointers lead into env_strings, which must not change or go away before execve.
  for (std::string& e : env_strings) child_env.push_back(e.data());
  child_env.push_back(nullptr);
  const char* dir = cwd.empty() ? nullptr : cwd.c_str();

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "DoorProcess: fork: " << strerror(errno);
    close(ours);
    close(theirs);
    close(out_fd);
    return;
  }
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);
    // A blocked signal mask survives execve, as an ignored signal does, so the door would
    // otherwise start with the test process's settings.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (dup2(out_fd, 2) < 0) _exit(127);
    if (kind == LineKind::socket) {
      if (setpgid(0, 0) != 0) child_fail("setpgid");
      int null_fd = open("/dev/null", O_RDONLY);
      if (null_fd < 0 || dup2(null_fd, 0) < 0) child_fail("/dev/null");
      if (dup2(out_fd, 1) < 0) child_fail("dup2 stdout");
      // dup2 onto the same number does nothing and would leave close-on-exec set, so in that case
      // the flag is cleared by hand; in the other case the copy starts without it.
      if (theirs == 3) {
        fcntl(3, F_SETFD, 0);
      } else if (dup2(theirs, 3) < 0) {
        child_fail("dup2 socket to 3");
      }
    } else {
      // Only a session leader can take a controlling terminal, so setsid has to come before
      // TIOCSCTTY.
      if (setsid() < 0) child_fail("setsid");
      if (ioctl(theirs, TIOCSCTTY, 0) != 0) child_fail("TIOCSCTTY");
      if (dup2(theirs, 0) < 0 || dup2(theirs, 1) < 0) child_fail("dup2 pty");
    }
    if (dir != nullptr && chdir(dir) != 0) child_fail(dir);
    execve(child_argv[0], child_argv.data(), child_env.data());
    child_fail(child_argv[0]);
  }
  pid_ = pid;
  // If the parent kept this copy, reads would never report the end of the line after the door
  // exits.
  close(theirs);
  close(out_fd);
  fd_ = ours;
  set_nonblocking(fd_);
}

// A status_ of -2 means the child has not been reaped. It is then killed and waited for, so no
// process or zombie outlives the test.
DoorProcess::~DoorProcess() {
  if (fd_ >= 0) close(fd_);
  if (pid_ > 0 && status_ == -2) {
    kill(-pid_, SIGKILL);  // the child leads its own process group
    // Reaches a child that has not yet got as far as setpgid or setsid, when its group does not
    // exist.
    kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (!stdout_file_.empty()) unlink(stdout_file_.c_str());
}

// Starts with no allowance, so time that passed before the call earns no bytes.
void DoorProcess::limit_rate(int bytes_per_second) {
  rate_ = bytes_per_second;
  rate_allowance_ = 0;
  rate_time_ms_ = now_ms();
}

// Makes at most one read. False means the line has closed or failed; a timeout, an interrupted
// call and a rate pause all return true, so callers must look at output_ to see whether anything
// came.
bool DoorProcess::read_some(int timeout_ms) {
  if (fd_ < 0) return false;
  if (timeout_ms < 0) timeout_ms = 0;
  std::size_t most = 4096;
  if (rate_ > 0) {
    constexpr double burst = 16;
    long long now = now_ms();
    // Allowance grows with elapsed time and each read spends it. At 240 bytes a second, 10 ms
    // earns 2.4, so up to 2 bytes are read and 0.4 is left. An idle 100 ms would earn 24 but is
    // capped at 16, which keeps a pause from being followed by a large burst.
    rate_allowance_ = std::min(
        burst, rate_allowance_ + double(now - rate_time_ms_) * rate_ / 1000);
    rate_time_ms_ = now;
    if (rate_allowance_ < 1) {
      // Nothing may be taken before the next byte's time.
      int wait = int((1 - rate_allowance_) * 1000 / rate_) + 1;
      timespec pause{0, std::min(wait, timeout_ms) * 1000000L};
      nanosleep(&pause, nullptr);
      return true;
    }
    most = std::size_t(rate_allowance_);
  }
  pollfd p{fd_, POLLIN, 0};
  int n = poll(&p, 1, timeout_ms);
  if (n < 0) return errno == EINTR;
  if (n == 0) return true;
  char buffer[4096];
  ssize_t got = read(fd_, buffer, most);
  if (got > 0) {
    if (rate_ > 0) rate_allowance_ -= double(got);
    output_.append(buffer, static_cast<std::size_t>(got));
    screen_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
    return true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  return false;  // 0: socket closed; EIO: every pty slave closed
}

void DoorProcess::send(std::string_view bytes) {
  if (fd_ < 0) {
    ADD_FAILURE() << "DoorProcess::send: the line is closed";
    return;
  }
  long long deadline = now_ms() + 5000;
  while (!bytes.empty()) {
    // Input is watched as well, because a door blocked on writing its own output would never get
    // round to reading these keys.
    pollfd p{fd_, POLLOUT | POLLIN, 0};
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) {
      ADD_FAILURE() << "DoorProcess::send: the door took nothing for 5 s, "
                    << bytes.size() << " bytes not sent";
      return;
    }
    if (poll(&p, 1, left) <= 0) continue;
    if (p.revents & POLLIN) read_some(0);
    if (!(p.revents & POLLOUT)) {
      if (p.revents & (POLLHUP | POLLERR)) {
        ADD_FAILURE() << "DoorProcess::send: the door's end of the line is "
                         "closed";
        return;
      }
      continue;
    }
    ssize_t put = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    // A pty master is not a socket, so send fails with ENOTSOCK and plain write takes over.
    if (put < 0 && errno == ENOTSOCK) put = write(fd_, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      ADD_FAILURE() << "DoorProcess::send: " << strerror(errno);
      return;
    }
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

std::string DoorProcess::read_for(int ms) {
  std::size_t start = output_.size();
  long long deadline = now_ms() + ms;
  for (;;) {
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) break;
    if (!read_some(left)) break;
  }
  return output_.substr(start);
}

// Searches from mark_, just past the previous match, so successive calls find their texts in order
// and one occurrence cannot satisfy two calls. On failure mark_ stays where it was.
bool DoorProcess::wait_for(std::string_view needle, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    std::size_t at = output_.find(needle, mark_);
    if (at != std::string::npos) {
      mark_ = at + needle.size();
      return true;
    }
    int left = static_cast<int>(deadline - now_ms());
    bool open = left > 0 && read_some(left);
    if (!open) {
      at = output_.find(needle, mark_);
      if (at != std::string::npos) {
        mark_ = at + needle.size();
        return true;
      }
      std::string_view tail = std::string_view(output_).substr(mark_);
      if (tail.size() > 400) tail = tail.substr(tail.size() - 400);
      fprintf(stderr, "DoorProcess::wait_for: \"%s\" not seen (%s); since "
              "the last match: \"%s\"\n", printable(needle).c_str(),
              left > 0 ? "line closed" : "timed out", printable(tail).c_str());
      return false;
    }
  }
}

// The condition is tested before the deadline, so one that already holds succeeds without reading,
// and the last slice read still counts.
bool DoorProcess::read_until(const std::function<bool()>& done,
                             int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  while (!done()) {
    if (now_ms() > deadline) return false;
    read_for(20);
  }
  return true;
}

// Each arrival starts a new wait of quiet_ms, while timeout_ms bounds the whole call for a door
// that keeps sending.
void DoorProcess::settle(int quiet_ms, int timeout_ms) {
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) return;
    std::size_t before = output_.size();
    if (!read_some(std::min(quiet_ms, left))) return;
    if (output_.size() == before) return;  // quiet for |quiet_ms|
  }
}

void DoorProcess::close_line() {
  if (fd_ >= 0) close(fd_);
  // Later reads now return false, send reports a failure, and the destructor does not close the
  // descriptor twice.
  fd_ = -1;
}

// Returns the exit status, or 128 plus the signal number, so SIGKILL (9) gives 137. The result is
// kept for later calls, since a child can be reaped only once. On timeout it returns -1 and leaves
// the child running.
int DoorProcess::wait_exit(int timeout_ms) {
  if (pid_ <= 0) return -1;
  if (status_ != -2) return status_;
  long long deadline = now_ms() + timeout_ms;
  for (;;) {
    int status;
    pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      if (WIFEXITED(status))
        status_ = WEXITSTATUS(status);
      else if (WIFSIGNALED(status))
        status_ = 128 + WTERMSIG(status);
      else
        continue;
      read_for(0);  // what the door sent just before it ended
      return status_;
    }
    if (got < 0 && errno != EINTR) {
      ADD_FAILURE() << "DoorProcess::wait_exit: waitpid: " << strerror(errno);
      return -1;
    }
    int left = static_cast<int>(deadline - now_ms());
    if (left <= 0) return -1;
    // Keep reading so a door blocked on a full line can finish.
    if (!read_some(std::min(left, 10))) {
      // A closed line makes read_some return at once, and this nap keeps the loop from spinning
      // until the child ends.
      timespec pause{0, 5 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
}

void DoorProcess::signal(int sig) {
  // Once the child is reaped its number may belong to another process, so nothing is sent.
  if (pid_ > 0 && status_ == -2) kill(pid_, sig);
}

// Holds the child's stderr in both modes, but its stdout only on a socket line; on a pty stdout is
// the line itself and lands in output_.
std::string DoorProcess::child_stdout() const {
  std::ifstream in(stdout_file_, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}
