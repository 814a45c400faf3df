// Byte filters of the caller's line, pure bytes in and out: the telnet Enter
// (CR LF or CR NUL) folded to one CR on every remote line, and on a raw
// telnet socket the protocol's commands taken out of what is received and
// every 0xFF doubled in what is sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Where the received stream stands inside a telnet command, which may be
// split across reads at any byte.
enum class TelnetState : uint8_t {
  data,                    // plain bytes
  command,                 // after IAC
  option,                  // after IAC WILL, WONT, DO or DONT
  subnegotiation,          // inside IAC SB ...
  subnegotiation_command,  // after an IAC inside a subnegotiation
};

// What the filters remember between reads of one line.
struct LineFilter {
  bool telnet = false;  // the line carries the telnet protocol
  TelnetState telnet_state = TelnetState::data;
  bool after_cr = false;  // the last byte kept was a CR
};

// Takes the telnet commands out of |bytes| in place: IAC IAC becomes one
// 0xFF data byte; IAC and a command byte, IAC WILL/WONT/DO/DONT and its
// option, and IAC SB ... IAC SE are dropped. Returns how many bytes are kept
// at the front of |bytes|.
std::size_t line_filter_telnet(TelnetState& state,
                               std::span<unsigned char> bytes);

// Drops, in place, a LF or NUL that comes right after a CR (the second byte
// of a telnet client's Enter); a lone LF or NUL stays. Returns how many
// bytes are kept at the front of |bytes|.
std::size_t line_filter_enter(bool& after_cr, std::span<unsigned char> bytes);

// Both input filters as |filter| asks for them: telnet commands first (when
// |filter.telnet|), then the Enter folding. Returns the bytes kept.
std::size_t line_filter_input(LineFilter& filter,
                              std::span<unsigned char> bytes);

// Copies |in| into |out| with every 0xFF doubled, as long as whole bytes
// fit; |*taken| is set to how many bytes of |in| went in. Returns the bytes
// written to |out|.
std::size_t line_filter_escape(std::span<const unsigned char> in,
                               std::span<unsigned char> out,
                               std::size_t* taken);

// After the first |sent| bytes of |in|'s escaped form have gone out: how
// many bytes of |in| they began (a 0xFF counts once its first IAC is out),
// with |*half| set when the last of them is a 0xFF whose second IAC is
// still to be sent.
std::size_t line_filter_escaped_taken(std::span<const unsigned char> in,
                                      std::size_t sent, bool* half);
