// The line's byte filters: telnet commands out of the received stream, the
// telnet Enter folded to CR, 0xFF doubled for a telnet client.
#include "door/line/line_filter.h"

namespace {

// Telnet command bytes.
constexpr unsigned char iac = 0xFF;  // interpret as command
constexpr unsigned char dont = 0xFE;
constexpr unsigned char will = 0xFB;  // WILL, WONT, DO, DONT: 0xFB-0xFE
constexpr unsigned char sb = 0xFA;    // subnegotiation begins
constexpr unsigned char se = 0xF0;    // subnegotiation ends

// The state after the byte |b| that follows an IAC outside a
// subnegotiation; |keep| is set for IAC IAC (a 0xFF data byte).
TelnetState after_command(unsigned char b, bool* keep) {
  *keep = false;
  if (b == iac) {
    *keep = true;
    return TelnetState::data;
  }
  if (b == sb) return TelnetState::subnegotiation;
  if (b >= will && b <= dont) return TelnetState::option;
  return TelnetState::data;  // NOP, AYT, GA, BRK, IP, a stray SE ...
}

}  // namespace

std::size_t line_filter_telnet(TelnetState& state,
                               std::span<unsigned char> bytes) {
  std::size_t kept = 0;
  for (unsigned char b : bytes) {
    bool keep = false;
    switch (state) {
      case TelnetState::data:
        if (b == iac)
          state = TelnetState::command;
        else
          keep = true;
        break;
      case TelnetState::command:
        state = after_command(b, &keep);
        break;
      case TelnetState::option:
        state = TelnetState::data;
        break;
      case TelnetState::subnegotiation:
        if (b == iac) state = TelnetState::subnegotiation_command;
        break;
      case TelnetState::subnegotiation_command:
        // IAC SE ends it, IAC IAC is a 0xFF inside it. Any other command
        // ends a subnegotiation the client cut short, so that one lost SE
        // cannot swallow the caller's keys for the rest of the session.
        if (b == se)
          state = TelnetState::data;
        else if (b == iac)
          state = TelnetState::subnegotiation;
        else
          state = after_command(b, &keep);
        break;
    }
    if (keep) bytes[kept++] = b;
  }
  return kept;
}

std::size_t line_filter_enter(bool& after_cr, std::span<unsigned char> bytes) {
  std::size_t kept = 0;
  for (unsigned char b : bytes) {
    if (after_cr && (b == '\n' || b == 0)) {
      after_cr = false;
      continue;
    }
    after_cr = b == '\r';
    bytes[kept++] = b;
  }
  return kept;
}

std::size_t line_filter_input(LineFilter& filter,
                              std::span<unsigned char> bytes) {
  std::size_t n = bytes.size();
  if (filter.telnet) n = line_filter_telnet(filter.telnet_state, bytes);
  return line_filter_enter(filter.after_cr, bytes.first(n));
}

std::size_t line_filter_escape(std::span<const unsigned char> in,
                               std::span<unsigned char> out,
                               std::size_t* taken) {
  std::size_t i = 0, written = 0;
  for (; i < in.size(); ++i) {
    std::size_t width = in[i] == iac ? 2 : 1;
    if (written + width > out.size()) break;
    out[written++] = in[i];
    if (width == 2) out[written++] = iac;
  }
  *taken = i;
  return written;
}

std::size_t line_filter_escaped_taken(std::span<const unsigned char> in,
                                      std::size_t sent, bool* half) {
  *half = false;
  std::size_t i = 0, covered = 0;
  for (; i < in.size() && covered < sent; ++i) {
    std::size_t width = in[i] == iac ? 2 : 1;
    if (covered + width > sent) {
      *half = true;
      return i + 1;
    }
    covered += width;
  }
  return i;
}
