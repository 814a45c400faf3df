// The descriptor-backed line shared by the three transports: buffered,
// non-blocking reads and writes, carrier and hang-up on one input and one
// output descriptor (the same one for a socket, pty or serial device).
#pragma once

#include <termios.h>

#include <array>
#include <memory>

#include "door/line/line.h"
#include "door/line/line_filter.h"

struct FdLineSetup {
  int input_fd = -1;
  int output_fd = -1;
  bool owns_fds = false;     // close them when the line goes
  bool raw_terminal = true;  // put a terminal into raw mode (restored later)
  bool check_dcd = false;    // a serial line: DCD low means carrier lost
};

class FdLine : public Line {
 public:
  static constexpr std::size_t receive_size = 256;
  static constexpr std::size_t transmit_size = 3072;
  explicit FdLine(const FdLineSetup& setup);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  std::size_t read(std::span<unsigned char> out, int timeout_ms) override;
  void write(std::span<const unsigned char> bytes) override;
  void send_pending() override { flush_some(); }
  int pending_output_fd() const override {
    return lost_ || !output_waiting() ? -1 : setup_.output_fd;
  }
  bool unsent() const override;
  bool drain(int timeout_ms) override;
  void discard_output() override;
  void discard_input() override;
  bool carrier() override;
  bool stalled() const override { return stalled_; }
  void hang_up(int wait_ms) override;
  void restore() override;
  int input_fd() const override { return lost_ ? -1 : setup_.input_fd; }
  void use_telnet() override { filter_.telnet = true; }

  // Settings found on a terminal descriptor before raw mode (for restore).
  struct SavedTerminal {
    int fd = -1;
    bool saved = false;
    termios settings{};
    int file_flags = -1;
  };
  // Takes over the saved state of a descriptor the opener already set up
  // (the serial opener configures the device itself).
  void adopt_saved(const SavedTerminal& saved) { saved_in_ = saved; }

 private:
  void save_and_prepare(int fd, SavedTerminal& saved);
  void restore_one(SavedTerminal& saved);
  void fill(int timeout_ms);
  void flush_some();
  // Writes |n| bytes to the output descriptor without waiting; returns how
  // many it took (0 when none now, or when the caller is gone: lost).
  std::size_t put(const unsigned char* bytes, std::size_t n);
  // One send from the transmit buffer past its first |sent| bytes, which
  // grows by the bytes that went out; false when the line took nothing.
  bool send_plain(std::size_t& sent);
  bool send_telnet(std::size_t& sent);
  bool output_waiting() const { return tx_len_ > 0 || half_iac_; }
  // Passes |n| bytes just read at |bytes| through the input filters; returns
  // the bytes kept.
  std::size_t filter_input(unsigned char* bytes, std::size_t n);
  void wait_writable(int timeout_ms);
  void lose();
  bool dcd_up();

  FdLineSetup setup_;
  bool is_socket_ = false;
  bool is_terminal_ = false;  // output descriptor is a terminal
  bool lost_ = false;
  bool stalled_ = false;  // lost because output stayed blocked
  SavedTerminal saved_in_, saved_out_;
  std::array<unsigned char, receive_size> rx_{};
  std::size_t rx_pos_ = 0, rx_len_ = 0;
  std::array<unsigned char, transmit_size> tx_{};
  std::size_t tx_len_ = 0;
  // Telnet: the first IAC of a doubled 0xFF went out, the second not yet (it
  // goes before anything else, even after a discard, so that the caller's
  // client never takes a lone IAC as the start of a command).
  bool half_iac_ = false;
  LineFilter filter_;
};

// A line on |setup|'s descriptors; null when its buffers cannot be had.
std::unique_ptr<Line> make_line(const FdLineSetup& setup);

// Milliseconds of the monotonic clock (the line keeps its own time: it sits
// below the kit and its test clock).
int64_t line_now_ms();

// The serial transport on device |path| (line_open_serial uses
// /dev/ttyS<port>): raw 8N1, RTS/CTS flow control, the standard speed
// nearest |baud_rate|, modem control on so that DCD counts as carrier.
std::unique_ptr<Line> line_open_serial_device(const char* path,
                                              uint32_t baud_rate,
                                              LineError* error);

// The standard termios speed nearest |baud_rate| (B300 ... B4000000).
speed_t line_nearest_speed(uint32_t baud_rate);
