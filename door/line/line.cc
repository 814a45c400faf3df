// The caller's line over descriptors: an inherited socket, pipe, pty or tty,
// or standard input/output. Terminals go raw and get their settings back;
// what is received and sent passes the line's byte filters.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "door/line/line_fd.h"

int line_stall_limit_ms = 120000;

int64_t line_now_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

namespace {

bool would_block(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// poll() on one descriptor; true when |events| (or an error/hang-up) came.
bool wait_fd(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  int n = poll(&p, 1, timeout_ms);
  return n > 0;
}

}  // namespace

std::unique_ptr<Line> make_line(const FdLineSetup& setup) {
  try {
    return std::make_unique<FdLine>(setup);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

FdLine::FdLine(const FdLineSetup& setup) : setup_(setup) {
  struct stat st;
  is_socket_ = fstat(setup_.output_fd, &st) == 0 && S_ISSOCK(st.st_mode);
  is_terminal_ = isatty(setup_.output_fd);
  save_and_prepare(setup_.input_fd, saved_in_);
  if (setup_.output_fd != setup_.input_fd)
    save_and_prepare(setup_.output_fd, saved_out_);
}

FdLine::~FdLine() {
  if (!lost_ && output_waiting()) {
    // Send what is left, boundedly, even when restore() already made the
    // descriptor blocking again.
    int flags = fcntl(setup_.output_fd, F_GETFL);
    if (flags >= 0) fcntl(setup_.output_fd, F_SETFL, flags | O_NONBLOCK);
    drain(2000);
    if (flags >= 0) fcntl(setup_.output_fd, F_SETFL, flags);
  }
  restore();
  if (setup_.owns_fds) {
    close(setup_.input_fd);
    if (setup_.output_fd != setup_.input_fd) close(setup_.output_fd);
  }
}

void FdLine::save_and_prepare(int fd, SavedTerminal& saved) {
  saved.fd = fd;
  saved.file_flags = fcntl(fd, F_GETFL);
  if (saved.file_flags >= 0) fcntl(fd, F_SETFL, saved.file_flags | O_NONBLOCK);
  if (!setup_.raw_terminal || !isatty(fd)) return;
  if (tcgetattr(fd, &saved.settings) != 0) return;
  saved.saved = true;
  termios raw = saved.settings;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
}

void FdLine::restore_one(SavedTerminal& saved) {
  if (saved.fd < 0) return;
  if (saved.saved) tcsetattr(saved.fd, TCSANOW, &saved.settings);
  if (saved.file_flags >= 0) fcntl(saved.fd, F_SETFL, saved.file_flags);
  saved.saved = false;
  saved.file_flags = -1;
}

void FdLine::restore() {
  restore_one(saved_out_);
  restore_one(saved_in_);
}

void FdLine::lose() {
  lost_ = true;
  tx_len_ = 0;
  half_iac_ = false;
}

bool FdLine::dcd_up() {
  int bits = 0;
  if (ioctl(setup_.input_fd, TIOCMGET, &bits) != 0) return true;
  return bits & TIOCM_CAR;
}

std::size_t FdLine::filter_input(unsigned char* bytes, std::size_t n) {
  return line_filter_input(filter_, std::span<unsigned char>(bytes, n));
}

void FdLine::fill(int timeout_ms) {
  if (lost_ || rx_len_ > rx_pos_) return;
  rx_pos_ = rx_len_ = 0;
  int64_t deadline = line_now_ms() + std::max(timeout_ms, 0);
  // A read may bring nothing for the keys (telnet commands only, or the
  // second byte of an Enter): read on, a bounded number of times.
  for (int reads = 0; reads < 16; ++reads) {
    if (timeout_ms != 0) {
      int wait = timeout_ms < 0
                     ? -1
                     : int(std::max<int64_t>(deadline - line_now_ms(), 0));
      if (!wait_fd(setup_.input_fd, POLLIN, wait)) return;
    }
    ssize_t n = ::read(setup_.input_fd, rx_.data(), rx_.size());
    if (n > 0) {
      rx_len_ = filter_input(rx_.data(), std::size_t(n));
      if (rx_len_ > 0) return;
      continue;
    }
    if (n == 0 || !would_block(errno)) lose();
    return;
  }
}

std::size_t FdLine::read(std::span<unsigned char> out, int timeout_ms) {
  fill(timeout_ms);
  std::size_t n = std::min(out.size(), rx_len_ - rx_pos_);
  std::memcpy(out.data(), rx_.data() + rx_pos_, n);
  rx_pos_ += n;
  return n;
}

std::size_t FdLine::put(const unsigned char* bytes, std::size_t n) {
  for (;;) {
    ssize_t put = is_socket_ ? ::send(setup_.output_fd, bytes, n, MSG_NOSIGNAL)
                             : ::write(setup_.output_fd, bytes, n);
    if (put > 0) return std::size_t(put);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    lose();  // EPIPE, ECONNRESET, EIO: the caller is gone
    return 0;
  }
}

bool FdLine::send_plain(std::size_t& sent) {
  std::size_t n = put(tx_.data() + sent, tx_len_ - sent);
  sent += n;
  return n > 0;
}

bool FdLine::send_telnet(std::size_t& sent) {
  static constexpr unsigned char iac = 0xFF;
  if (half_iac_) {
    if (put(&iac, 1) == 0) return false;
    half_iac_ = false;
    return true;
  }
  // The transmit buffer holds the door's bytes; they are doubled here, on
  // their way to the descriptor, a piece at a time.
  std::array<unsigned char, 1024> out;
  std::span<const unsigned char> waiting(tx_.data() + sent, tx_len_ - sent);
  std::size_t taken = 0;
  std::size_t length = line_filter_escape(waiting, out, &taken);
  std::size_t n = put(out.data(), length);
  if (n == 0) return false;
  bool half = false;
  sent += line_filter_escaped_taken(waiting.first(taken), n, &half);
  half_iac_ = half;
  return true;
}

void FdLine::flush_some() {
  std::size_t sent = 0;
  while (!lost_ && (sent < tx_len_ || half_iac_)) {
    bool more = filter_.telnet ? send_telnet(sent) : send_plain(sent);
    if (!more) break;
  }
  if (lost_) return;  // lose() emptied the buffer
  std::memmove(tx_.data(), tx_.data() + sent, tx_len_ - sent);
  tx_len_ -= sent;
}

void FdLine::wait_writable(int timeout_ms) {
  wait_fd(setup_.output_fd, POLLOUT, timeout_ms);
}

void FdLine::write(std::span<const unsigned char> bytes) {
  if (lost_) return;
  flush_some();
  int64_t last_progress = line_now_ms();
  while (!bytes.empty() && !lost_) {
    std::size_t room = tx_.size() - tx_len_;
    if (room > 0) {
      std::size_t n = std::min(room, bytes.size());
      std::memcpy(tx_.data() + tx_len_, bytes.data(), n);
      tx_len_ += n;
      bytes = bytes.subspan(n);
      flush_some();
      last_progress = line_now_ms();
      continue;
    }
    // Full: wait for the caller to take some, watching the carrier.
    wait_writable(100);
    std::size_t before = tx_len_;
    flush_some();
    if (tx_len_ < before) {
      last_progress = line_now_ms();
    } else if (!carrier()) {
      lose();
    } else if (line_now_ms() - last_progress > line_stall_limit_ms) {
      stalled_ = true;
      lose();
    }
  }
}

bool FdLine::unsent() const {
  if (lost_) return false;
  if (output_waiting()) return true;
  // TIOCOUTQ (SIOCOUTQ on sockets): what the system still holds for the
  // caller; on a Unix socket, what the peer has not read yet.
  int queued = 0;
  return ioctl(setup_.output_fd, TIOCOUTQ, &queued) == 0 && queued > 0;
}

bool FdLine::drain(int timeout_ms) {
  int64_t deadline = line_now_ms() + std::max(timeout_ms, 0);
  for (;;) {
    flush_some();
    if (lost_) return false;
    int64_t left = deadline - line_now_ms();
    if (!output_waiting()) {
      // A terminal also holds bytes in the kernel's output queue.
      int queued = 0;
      if (!is_terminal_ || ioctl(setup_.output_fd, TIOCOUTQ, &queued) != 0 ||
          queued == 0)
        return true;
      if (left <= 0) return false;
      poll(nullptr, 0, int(std::min<int64_t>(left, 20)));
      continue;
    }
    if (left <= 0) return false;
    wait_writable(int(std::min<int64_t>(left, 100)));
    if (!carrier()) return false;
  }
}

void FdLine::discard_output() {
  tx_len_ = 0;
  if (is_terminal_) tcflush(setup_.output_fd, TCOFLUSH);
}

void FdLine::discard_input() {
  rx_pos_ = rx_len_ = 0;
  if (lost_) return;
  if (isatty(setup_.input_fd)) {
    tcflush(setup_.input_fd, TCIFLUSH);
    return;
  }
  // A socket or pipe: read away what has arrived, boundedly.
  unsigned char scratch[512];
  for (int i = 0; i < 128; ++i) {
    ssize_t n = ::read(setup_.input_fd, scratch, sizeof scratch);
    if (n > 0) {
      // Kept for the filters: a telnet command or an Enter may go on in
      // the bytes that come next.
      filter_input(scratch, std::size_t(n));
      continue;
    }
    if (n == 0) lose();
    else if (!would_block(errno)) lose();
    break;
  }
}

bool FdLine::carrier() {
  if (!lost_ && setup_.check_dcd && !dcd_up()) lose();
  return !lost_;
}

void FdLine::hang_up(int wait_ms) {
  if (is_socket_) {
    shutdown(setup_.output_fd, SHUT_RDWR);
    lose();
    return;
  }
  int dtr = TIOCM_DTR;
  if (!isatty(setup_.output_fd) ||
      ioctl(setup_.output_fd, TIOCMBIC, &dtr) != 0) {
    lose();
    return;
  }
  int64_t deadline = line_now_ms() + std::max(wait_ms, 0);
  while (dcd_up() && line_now_ms() < deadline) poll(nullptr, 0, 50);
  ioctl(setup_.output_fd, TIOCMBIS, &dtr);
  lose();
}

std::unique_ptr<Line> line_open_fd(int fd) {
  if (fd < 0 || fcntl(fd, F_GETFL) < 0) return nullptr;
  signal(SIGPIPE, SIG_IGN);
  FdLineSetup setup;
  setup.input_fd = setup.output_fd = fd;
  setup.owns_fds = true;
  return make_line(setup);
}

std::unique_ptr<Line> line_open_stdio() {
  if (fcntl(STDIN_FILENO, F_GETFL) < 0 || fcntl(STDOUT_FILENO, F_GETFL) < 0)
    return nullptr;
  signal(SIGPIPE, SIG_IGN);
  FdLineSetup setup;
  setup.input_fd = STDIN_FILENO;
  setup.output_fd = STDOUT_FILENO;
  return make_line(setup);
}
