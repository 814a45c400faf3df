// The caller's line: one narrow interface over the three transports a Linux
// BBS hands a door: an inherited descriptor (socket, pty or tty), standard
// input/output, and a serial device set up with termios. Buffered (256 bytes
// received, 3072 to transmit), non-blocking, with carrier detection and
// hang-up. A telnet client's Enter (CR LF, CR NUL) arrives as one CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

class Line {
 public:
  virtual ~Line() = default;
  // Reads received bytes into |out|, waiting at most |timeout_ms| for the
  // first; returns how many (0 on time-out). Sets carrier lost on end of file,
  // reset or a dropped DCD.
  virtual std::size_t read(std::span<unsigned char> out, int timeout_ms) = 0;
  // Queues bytes for sending and sends what the line takes without blocking;
  // waits only while the transmit buffer is full.
  virtual void write(std::span<const unsigned char> bytes) = 0;
  // Sends what waits in the transmit buffer as far as the line takes it now,
  // without waiting.
  virtual void send_pending() = 0;
  // Descriptor to poll for room to send while output waits in the transmit
  // buffer (-1 when nothing waits or the line is gone).
  virtual int pending_output_fd() const = 0;
  // True while bytes handed to the line have not reached the caller yet: in
  // the transmit buffer, or still queued in the system for a socket or
  // terminal (bytes a slow caller's modem has not taken).
  virtual bool unsent() const = 0;
  // Sends what is queued, waiting at most |timeout_ms|; true when empty.
  virtual bool drain(int timeout_ms) = 0;
  virtual void discard_output() = 0;
  virtual void discard_input() = 0;
  virtual bool carrier() = 0;
  // The line was dropped because the caller stopped taking bytes: output
  // stayed blocked for line_stall_limit_ms (a terminal that stopped reading,
  // a frozen client). carrier() is then false too.
  virtual bool stalled() const { return false; }
  // Drops the line: DTR low on a tty (|wait_ms| for the carrier to go, then
  // DTR high again), shutdown on a socket.
  virtual void hang_up(int wait_ms) = 0;
  // Puts a terminal's settings back as they were found; safe to call twice
  // and from the out-of-memory path.
  virtual void restore() = 0;
  // Descriptor to poll for input (-1 when none).
  virtual int input_fd() const = 0;
  // The line carries the telnet protocol (a host handed the door the caller's
  // own telnet socket): commands are taken out of what is received and every
  // 0xFF sent goes out as IAC IAC.
  virtual void use_telnet() = 0;
};

// How long output may stay blocked (the transmit buffer full, the caller
// taking nothing) before the line is given up: 120 seconds. Test builds of
// the door shorten it with their faster clock.
extern int line_stall_limit_ms;

// Why a serial line could not be opened (maps to the start-up messages).
enum class LineError { none, no_memory, unknown_address, no_uart, refused,
                       no_method };

// Inherited descriptor |fd| (socket, pipe, pty or tty); a terminal is put into
// raw mode and restored at exit.
std::unique_ptr<Line> line_open_fd(int fd);
// Standard input for the caller's keys, standard output for what is sent.
std::unique_ptr<Line> line_open_stdio();
// /dev/ttyS<port> raw 8N1 with hardware flow control at the nearest standard
// speed to |baud_rate|.
std::unique_ptr<Line> line_open_serial(int port, uint32_t baud_rate,
                                       LineError* error);
