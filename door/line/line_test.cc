// The line transports over real socketpairs, pipes and ptys: bytes both ways,
// the transmit buffer against a slow reader, carrier loss, hang-up, and the
// terminal modes set and put back.
#include "door/line/line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "door/line/line_fd.h"

namespace {

std::string read_all(Line& line, std::size_t want, int timeout_ms = 2000) {
  std::string got;
  unsigned char buffer[64];
  int64_t deadline = line_now_ms() + timeout_ms;
  while (got.size() < want && line_now_ms() < deadline) {
    std::size_t n = line.read(buffer, 50);
    got.append(reinterpret_cast<char*>(buffer), n);
  }
  return got;
}

std::string read_fd(int fd, std::size_t want, int timeout_ms = 2000) {
  std::string got;
  char buffer[4096];
  int64_t deadline = line_now_ms() + timeout_ms;
  while (got.size() < want && line_now_ms() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, std::size_t(n));
  }
  return got;
}

void send_text(Line& line, std::string_view text) {
  line.write(std::span<const unsigned char>(
      reinterpret_cast<const unsigned char*>(text.data()), text.size()));
}

// One end for the door's line and the far end for the caller.
struct Pair {
  int door_fd = -1;
  int caller_fd = -1;
};

Pair socket_pair() {
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  return {sv[0], sv[1]};
}

Pair pty_pair() {
  int master, slave;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  return {slave, master};
}

struct Transport {
  const char* name;
  Pair (*make)();
};
const Transport transports[] = {{"socketpair", socket_pair},
                                {"pty", pty_pair}};

TEST(Line, BytesBothWays) {
  for (const Transport& t : transports) {
    Pair pair = t.make();
    std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
    ASSERT_TRUE(line) << t.name;
    // Raw: a CR stays a CR and arrives without waiting for a line end.
    ASSERT_EQ(write(pair.caller_fd, "ab\r\x03", 4), 4);
    EXPECT_EQ(read_all(*line, 4), "ab\r\x03") << t.name;
    send_text(*line, "x\ny");
    EXPECT_TRUE(line->drain(1000));
    EXPECT_EQ(read_fd(pair.caller_fd, 3), "x\ny") << t.name;
    EXPECT_TRUE(line->carrier());
    line.reset();
    close(pair.caller_fd);
  }
}

TEST(Line, SlowReaderGetsEverythingInOrder) {
  for (const Transport& t : transports) {
    Pair pair = t.make();
    int small = 4096;
    setsockopt(pair.door_fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
    std::string text;
    for (int i = 0; i < 40000; ++i) text += char('a' + i % 26);
    std::string received;
    std::thread reader([&] {
      char buffer[256];
      while (received.size() < text.size()) {
        pollfd p{pair.caller_fd, POLLIN, 0};
        if (poll(&p, 1, 5000) <= 0) break;
        ssize_t n = read(pair.caller_fd, buffer, sizeof buffer);
        if (n <= 0) break;
        received.append(buffer, std::size_t(n));
      }
    });
    send_text(*line, text);
    EXPECT_TRUE(line->drain(5000)) << t.name;
    reader.join();
    EXPECT_EQ(received, text) << t.name;
    line.reset();
    close(pair.caller_fd);
  }
}

// What the caller sends arrives through the line's filters on every
// transport, also when a telnet command or an Enter is split across reads
// and a read holds nothing for the keys.
TEST(Line, ReceivedBytesPassTheFilters) {
  const std::string iac = "\xff";
  struct FilterCase {
    const char* name;
    bool telnet;
    std::vector<std::string> pieces;  // each written after the last was read
    std::string keys;
  };
  const FilterCase cases[] = {
      {"Enter",
       false,
       {"a\r\nb\r", std::string("\0c\r", 3), "\n", "\n"},
       "a\rb\rc\r\n"},
      {"telnet",
       true,
       {iac + "\xfa\x18", "xterm" + iac, "\xf0" + iac + "\xfd", "q", "k" + iac,
        iac + "\r" + iac + "\xf1", "\n"},
       "k\xff\r"},
      {"telnet bytes without telnet",
       false,
       {iac + "\xfdq" + iac + iac},
       iac + "\xfdq" + iac + iac},
  };
  for (const Transport& t : transports) {
    for (const FilterCase& c : cases) {
      Pair pair = t.make();
      std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
      if (c.telnet) line->use_telnet();
      std::string got;
      for (const std::string& piece : c.pieces) {
        ASSERT_EQ(write(pair.caller_fd, piece.data(), piece.size()),
                  ssize_t(piece.size()));
        got += read_all(*line, c.keys.size() - got.size(), 100);
      }
      EXPECT_EQ(got, c.keys) << t.name << ": " << c.name;
      line.reset();
      close(pair.caller_fd);
    }
  }
}

// A telnet caller gets every 0xFF as IAC IAC, also where the line takes a
// doubled byte half at a time (a raw pty takes part of a write wherever its
// buffer fills), and the transmit buffer still holds the door's own bytes.
TEST(Line, TelnetDoublesEveryFFForASlowReader) {
  Pair pair = pty_pair();
  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  line->use_telnet();
  std::string text, doubled;
  for (int i = 0; i < 60000; ++i) {
    char c = i % 3 == 0 || i % 7 == 0 ? '\xff' : char('a' + i % 26);
    text += c;
    doubled += c;
    if (c == '\xff') doubled += c;
  }
  std::string received;
  std::thread reader([&] {
    char buffer[97];  // odd reads, so that writes end at odd places
    while (received.size() < doubled.size()) {
      pollfd p{pair.caller_fd, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = read(pair.caller_fd, buffer, sizeof buffer);
      if (n <= 0) break;
      received.append(buffer, std::size_t(n));
      if (received.size() % 5 == 0) poll(nullptr, 0, 1);  // a slow caller
    }
  });
  // One write at a time leaves the rest to the line's own sends.
  for (std::size_t at = 0; at < text.size(); at += 1000)
    send_text(*line, std::string_view(text).substr(at, 1000));
  EXPECT_TRUE(line->drain(5000));
  reader.join();
  EXPECT_EQ(received.size(), doubled.size());
  EXPECT_TRUE(received == doubled);
  line.reset();
  close(pair.caller_fd);
}

TEST(Line, CarrierLostWhenTheCallerGoes) {
  struct LossCase {
    const char* name;
    std::function<void(Pair&)> make;
  };
  const LossCase cases[] = {
      {"socket peer closed", [](Pair& p) { p = socket_pair(); }},
      {"pty master closed", [](Pair& p) { p = pty_pair(); }},
      {"pipe writer closed",
       [](Pair& p) {
         int fds[2];
         ASSERT_EQ(pipe(fds), 0);
         p = {fds[0], fds[1]};
       }},
  };
  for (const LossCase& c : cases) {
    Pair pair;
    c.make(pair);
    std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
    ASSERT_TRUE(line) << c.name;
    ASSERT_EQ(write(pair.caller_fd, "k", 1), 1);
    close(pair.caller_fd);
    // What arrived before the end is still delivered (a pty drops it when
    // its master goes).
    std::string got = read_all(*line, 1, 200);
    if (c.name != std::string("pty master closed")) {
      EXPECT_EQ(got, "k") << c.name;
    }
    unsigned char buffer[8];
    line->read(buffer, 100);
    EXPECT_FALSE(line->carrier()) << c.name;
    EXPECT_EQ(line->input_fd(), -1) << c.name;  // nothing left to poll
  }
}

TEST(Line, WriteGivesUpWhenTheCallerHangsUpMidway) {
  Pair pair = socket_pair();
  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  std::thread hang_up([&] {
    read_fd(pair.caller_fd, 1000);  // takes a little, then goes
    close(pair.caller_fd);
  });
  std::string lots(1 << 22, 'z');  // far more than the socket holds
  send_text(*line, lots);           // must return, without SIGPIPE
  hang_up.join();
  EXPECT_FALSE(line->carrier());
  EXPECT_FALSE(line->drain(100));
}

TEST(Line, DrainIsBoundedAndDiscardEmpties) {
  Pair pair = socket_pair();
  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  // The caller reads nothing: write until the kernel takes no more and bytes
  // stay in the line's own buffer (each write fits that buffer, so none
  // waits).
  const std::string piece(1000, 'q');
  for (int i = 0; i < 10000 && line->drain(0); ++i) send_text(*line, piece);
  EXPECT_FALSE(line->drain(50));  // still full; returns anyway
  EXPECT_TRUE(line->carrier());
  line->discard_output();
  EXPECT_TRUE(line->drain(50));
  close(pair.caller_fd);
}

TEST(Line, ClosingOnAStalledCallerReturns) {
  Pair pair = socket_pair();
  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  const std::string piece(1000, 'q');
  for (int i = 0; i < 10000 && line->drain(0); ++i) send_text(*line, piece);
  line->restore();  // the descriptor is blocking again, bytes still queued
  line.reset();     // sends what it can in its bounded wait, then closes
  SUCCEED();
  close(pair.caller_fd);
}

TEST(Line, DiscardInputDropsWhatArrived) {
  for (const Transport& t : transports) {
    Pair pair = t.make();
    std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
    ASSERT_EQ(write(pair.caller_fd, "old", 3), 3);
    unsigned char one[1];
    EXPECT_EQ(line->read(one, 1000), 1u);  // 'o' taken, "ld" in the buffer
    // Let the pty deliver before it is flushed.
    poll(nullptr, 0, 20);
    line->discard_input();
    ASSERT_EQ(write(pair.caller_fd, "new", 3), 3);
    EXPECT_EQ(read_all(*line, 3), "new") << t.name;
    line.reset();
    close(pair.caller_fd);
  }
}

TEST(Line, HangUpShutsASocketDown) {
  Pair pair = socket_pair();
  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  send_text(*line, "bye");
  ASSERT_TRUE(line->drain(1000));
  line->hang_up(100);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(read_fd(pair.caller_fd, 3), "bye");
  char c;
  EXPECT_EQ(read(pair.caller_fd, &c, 1), 0);  // end of file for the caller
  close(pair.caller_fd);
}

termios settings_of(int fd) {
  termios t{};
  EXPECT_EQ(tcgetattr(fd, &t), 0);
  return t;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag;
}

TEST(Line, TerminalGoesRawAndComesBack) {
  Pair pair = pty_pair();
  int watch = dup(pair.door_fd);  // the host's own view of the pty
  termios before = settings_of(watch);
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_TRUE(before.c_lflag & ECHO);
  int flags_before = fcntl(watch, F_GETFL);

  std::unique_ptr<Line> line = line_open_fd(pair.door_fd);
  termios during = settings_of(watch);
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(during.c_iflag & (ICRNL | IXON));
  EXPECT_FALSE(during.c_oflag & OPOST);

  line->restore();
  EXPECT_TRUE(same_modes(settings_of(watch), before));
  EXPECT_EQ(fcntl(watch, F_GETFL), flags_before);
  line->restore();  // twice is harmless
  EXPECT_TRUE(same_modes(settings_of(watch), before));
  line.reset();
  EXPECT_TRUE(same_modes(settings_of(watch), before));
  close(watch);
  close(pair.caller_fd);
}

// Runs |body| with fds 0 and 1 on |fd|, then puts them back.
void with_stdio_on(int fd, const std::function<void()>& body) {
  int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
  fflush(stdout);
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
  body();
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
}

TEST(Line, StdioOnAPtyInCookedMode) {
  Pair pair = pty_pair();
  termios before = settings_of(pair.door_fd);
  termios during{};
  std::string received, sent;
  bool restored = false;
  with_stdio_on(pair.door_fd, [&] {
    std::unique_ptr<Line> line = line_open_stdio();
    if (!line) return;
    tcgetattr(STDIN_FILENO, &during);
    // Typed keys arrive at once and are not echoed back.
    if (write(pair.caller_fd, "hi", 2) != 2) return;
    received = read_all(*line, 2);
    send_text(*line, "ok\n");
    line->drain(1000);
    sent = read_fd(pair.caller_fd, 3);
    line.reset();
    restored = same_modes(settings_of(STDIN_FILENO), before);
  });
  EXPECT_FALSE(during.c_lflag & (ICANON | ECHO));
  EXPECT_EQ(received, "hi");
  EXPECT_EQ(sent, "ok\n");  // no echo of "hi", no CR added
  EXPECT_TRUE(restored);
  close(pair.door_fd);
  close(pair.caller_fd);
}

TEST(Line, StdioSeesTheEndOfStandardInput) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  bool lost = false;
  with_stdio_on(fds[0], [&] {
    std::unique_ptr<Line> line = line_open_stdio();
    close(fds[1]);
    unsigned char buffer[4];
    if (line) line->read(buffer, 1000);
    lost = line && !line->carrier();
  });
  EXPECT_TRUE(lost);
  close(fds[0]);
}

TEST(SerialLine, OpenFailuresMapToStartUpErrors) {
  LineError error = LineError::none;
  EXPECT_FALSE(line_open_serial(4000, 2400, &error));
  EXPECT_EQ(error, LineError::unknown_address);
  EXPECT_FALSE(line_open_serial(-1, 2400, &error));
  EXPECT_EQ(error, LineError::unknown_address);
  char file[] = "/tmp/gazette-serial-XXXXXX";
  int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_FALSE(line_open_serial_device(file, 2400, &error));
  EXPECT_EQ(error, LineError::no_uart);  // not a terminal
  unlink(file);
}

TEST(SerialLine, DeviceIsSetUpRaw8N1WithFlowControl) {
  Pair pair = pty_pair();
  char name[64];
  ASSERT_EQ(ttyname_r(pair.door_fd, name, sizeof name), 0);
  LineError error = LineError::refused;
  std::unique_ptr<Line> line = line_open_serial_device(name, 19200, &error);
  ASSERT_TRUE(line);
  EXPECT_EQ(error, LineError::none);
  termios t = settings_of(pair.door_fd);
  EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CLOCAL | HUPCL));
  EXPECT_TRUE(t.c_cflag & CRTSCTS);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
  EXPECT_EQ(cfgetospeed(&t), speed_t(B19200));
  ASSERT_EQ(write(pair.caller_fd, "ATZ\r", 4), 4);
  EXPECT_EQ(read_all(*line, 4), "ATZ\r");
  line.reset();
  close(pair.door_fd);
  close(pair.caller_fd);
}

TEST(SerialLine, NearestStandardSpeed) {
  struct SpeedCase {
    uint32_t rate;
    speed_t speed;
  };
  const SpeedCase cases[] = {{0, B300},         {300, B300},
                             {2400, B2400},     {14400, B9600},
                             {28800, B19200},   {33600, B38400},
                             {56000, B57600},   {115200, B115200},
                             {4000000000u, B4000000}};
  for (const SpeedCase& c : cases)
    EXPECT_EQ(line_nearest_speed(c.rate), c.speed) << c.rate;
}

}  // namespace
