// Test helpers for the kit's output side: a fresh kit on a real socketpair
// line (the test reads what the caller would receive) or locally, and text
// dumps of the screen model for comparing with multi-line literals.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "door/kit/kit.h"
#include "door/kit/screen_model.h"
#include "door/line/line.h"

namespace output_test {

inline int64_t frozen_clock() { return 1000; }

// Fresh kit state: blank screen, unknown colour, no status line, the default
// settings a drop file would leave, a clock that never moves.
inline void reset_kit(Line* line, Dialect dialect) {
  kit_flush_input();
  kit = Kit();
  kit_clock = frozen_clock;
  door_control.status_line_enabled = 1;
  door_control.status_page = 8;
  door_control.screen_length = 23;
  door_control.page_pausing = 1;
  door_control.time_left = 60;
  door_control.last_error = 0;
  door_control.baud_rate = line ? 38400 : 0;
  kit_start_for_test(line, dialect);
}

// The caller's end of a socketpair whose other end is the kit's line.
class CallerLine {
 public:
  explicit CallerLine(Dialect dialect) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    peer_ = fds[0];
    line_ = line_open_fd(fds[1]);
    reset_kit(line_.get(), dialect);
  }
  ~CallerLine() {
    reset_kit(nullptr, Dialect::ansi);
    line_.reset();
    if (peer_ >= 0) close(peer_);
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  bool ok() const { return line_ != nullptr; }
  int peer() const { return peer_; }

  // Everything the kit has sent since the last call.
  std::string take() {
    if (line_) line_->drain(2000);
    std::string bytes;
    char buffer[4096];
    for (;;) {
      const ssize_t n = recv(peer_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }
  // Bytes typed by the caller.
  void type(std::string_view keys) {
    if (write(peer_, keys.data(), keys.size()) < 0) ADD_FAILURE() << "write";
  }

 private:
  int peer_ = -1;
  std::unique_ptr<Line> line_;
};

#define REQUIRE_LINE(caller) \
  if (!(caller).ok()) GTEST_SKIP() << "the caller's line is not built yet"

// Rows |first|..|last| of |screen| as text, trailing blanks removed, one
// line each.
inline std::string rows_text(const ScreenModel& screen, int first, int last) {
  std::string text;
  for (int row = first; row <= last; ++row) {
    std::string line;
    for (int column = 1; column <= screen_columns; ++column) {
      line += static_cast<char>(screen.at(row, column).character);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

// The same rows as attribute bytes in hex, two characters a cell, from
// |left| to |right|.
inline std::string rows_attributes(const ScreenModel& screen, int first,
                                   int last, int left, int right) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (int row = first; row <= last; ++row) {
    for (int column = left; column <= right; ++column) {
      const unsigned char a = screen.at(row, column).attribute;
      text += digits[a >> 4];
      text += digits[a & 15];
    }
    text += '\n';
  }
  return text;
}

// Printable form of bytes for failure messages: ESC as \e, others as \xNN.
inline std::string visible(std::string_view bytes) {
  std::string text;
  char hex[8];
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      text += "\\e";
    } else if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text;
}

}  // namespace output_test
