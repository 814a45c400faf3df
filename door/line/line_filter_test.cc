// The line's byte filters by table: each received case fed whole, split in
// two reads at every byte position and one byte per read gives the same
// bytes; the 0xFF doubling for sending with every partial send.
#include "door/line/line_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// Telnet bytes spelled out for the tables.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb",
                  WONT = "\xfc", DO = "\xfd", DONT = "\xfe", NOP = "\xf1",
                  AYT = "\xf6", GA = "\xf9", BRK = "\xf3", IP = "\xf4",
                  DM = "\xf2", AO = "\xf5", EC = "\xf7", EL = "\xf8";

// |bytes| through one LineFilter, read by read as |cuts| split it.
std::string filter(bool telnet, const std::string& bytes,
                   const std::vector<std::size_t>& cuts) {
  // One filter serves all the pieces, so an Enter or telnet command begun in one read is finished
  // by the next, as on a live line.
  LineFilter f;
  f.telnet = telnet;
  std::string out;
  std::size_t from = 0;
  // The cuts must ascend and not pass the end of the bytes, since each piece runs from the
  // previous cut to the next; the size added here makes the last piece reach the end.
  std::vector<std::size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (std::size_t to : ends) {
    // A mutable copy, because the filter packs the kept bytes to the front in place. A cut at 0 or
    // at the end makes an empty piece, which leaves the filter's state as it was.
    std::vector<unsigned char> piece(bytes.begin() + long(from),
                                     bytes.begin() + long(to));
    std::size_t n = line_filter_input(f, piece);
    out.append(piece.begin(), piece.begin() + long(n));
    from = to;
  }
  return out;
}

// The byte strings hold NULs, so rows with one need the s suffix; a plain literal would stop at
// the first.
struct InputCase {
  const char* name;
  bool telnet;
  std::string received;
  std::string kept;
};

// Folding drops just one byte per CR: in CR NUL NUL the first NUL clears the flag and the second
// is kept. Telnet commands go first, so in CR IAC NOP LF the folding sees CR LF and keeps the CR
// alone.
const InputCase input_cases[] = {
    // The Enter of every remote line.
    {"CR alone", false, "a\rb", "a\rb"},
    {"CR LF", false, "a\r\nb", "a\rb"},
    {"CR NUL", false, "a\r\0b"s, "a\rb"},
    {"lone LF and NUL stay", false, "\na\0b\n"s, "\na\0b\n"s},
    {"two Enters", false, "\r\n\r\0"s, "\r\r"},
    {"CR CR LF", false, "\r\r\n", "\r\r"},
    {"LF after the folded LF", false, "\r\n\n", "\r\n"},
    {"NUL after the folded NUL", false, "\r\0\0"s, "\r\0"s},
    {"CR LF then a key", false, "x\r\nq", "x\rq"},
    {"telnet bytes untouched without telnet", false, IAC + DO + "q" + IAC + IAC,
     IAC + DO + "q" + IAC + IAC},
    // Telnet commands.
    {"plain bytes", true, "abc", "abc"},
    {"IAC IAC is 0xFF", true, "a" + IAC + IAC + "b",
     "a\xff"
     "b"},
    {"two 0xFF", true, IAC + IAC + IAC + IAC, "\xff\xff"},
    {"two-byte commands", true,
     "a" + IAC + NOP + IAC + AYT + IAC + GA + IAC + BRK + IAC + IP + IAC + DM +
         IAC + AO + IAC + EC + IAC + EL + "b",
     "ab"},
    {"negotiation with options that look like keys", true,
     IAC + WILL + "\x01" + IAC + WONT + "q" + IAC + DO + "\r" + IAC + DONT +
         "s" + "k",
     "k"},
    {"option byte 0xFF", true, IAC + DO + IAC + "x", "x"},
    {"terminal type", true, IAC + SB + "\x18\x00xterm"s + IAC + SE + "k", "k"},
    {"window size with a doubled 0xFF", true,
     IAC + SB + "\x1f\x00"s + IAC + IAC + "\x00\x19"s + IAC + SE + "q", "q"},
    {"long subnegotiation", true,
     IAC + SB + "\x18" + std::string(600, 'q') + IAC + SE + "k", "k"},
    {"subnegotiation cut short by a command", true,
     IAC + SB + "\x18qq" + IAC + NOP + "k", "k"},
    {"stray SE", true, IAC + SE + "x", "x"},
    {"Enter split by a command", true, "\r" + IAC + NOP + "\n" + "q", "\rq"},
    {"CR NUL in telnet", true, "\r\0q"s, "\rq"},
    {"0xFF after CR is a key", true, "\r" + IAC + IAC, "\r\xff"},
};

TEST(LineFilter, InputAtEverySplit) {
  for (const InputCase& c : input_cases) {
    const std::string& in = c.received;
    EXPECT_EQ(filter(c.telnet, in, {}), c.kept) << c.name << " (whole)";
    // Both ends are included, so an empty read comes once before the data and once after it.
    for (std::size_t cut = 0; cut <= in.size(); ++cut)
      EXPECT_EQ(filter(c.telnet, in, {cut}), c.kept)
          << c.name << " (split at " << cut << ")";
    std::vector<std::size_t> every;
    // The helper adds the final end itself: four bytes get cuts 1, 2, 3 and then 4.
    for (std::size_t i = 1; i < in.size(); ++i) every.push_back(i);
    EXPECT_EQ(filter(c.telnet, in, every), c.kept) << c.name << " (bytewise)";
  }
}

TEST(LineFilter, EscapeFitsWholePairs) {
  // The literal is broken before the b, which would otherwise be read as another hex digit of the
  // escape.
  const std::string in =
      "a\xff\xff"
      "b";
  const std::string escaped =
      "a\xff\xff\xff\xff"
      "b";
  struct Row {
    std::size_t room, written, taken;
  };
  // With room 4, the a and the first pair fill 3 bytes; the second pair would need 5, so it stops
  // at 3 written, 2 taken. Room 9 ends with the input instead.
  const Row rows[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 1}, {3, 3, 2},
                      {4, 3, 2}, {5, 5, 3}, {6, 6, 4}, {9, 6, 4}};
  for (const Row& r : rows) {
    std::vector<unsigned char> out(r.room);
    // No row expects 99, so a call that left the count unset would fail.
    std::size_t taken = 99;
    std::size_t written = line_filter_escape(
        {reinterpret_cast<const unsigned char*>(in.data()), in.size()}, out,
        &taken);
    EXPECT_EQ(written, r.written) << r.room;
    EXPECT_EQ(taken, r.taken) << r.room;
    EXPECT_EQ(std::string(out.begin(), out.begin() + long(written)),
              escaped.substr(0, written))
        << r.room;
  }
}

TEST(LineFilter, EscapedTakenAfterEveryPartialSend) {
  const std::string in =
      "a\xff\xff"
      "b";  // escaped: a FF FF FF FF b
  struct Row {
    std::size_t sent, taken;
    bool half;
  };
  // With 2 sent, the a covers 1 and the first 0xFF would reach 3, so it counts as taken but half
  // sent; with 3 sent the pair is complete.
  const Row rows[] = {{0, 0, false}, {1, 1, false}, {2, 2, true}, {3, 2, false},
                      {4, 3, true},  {5, 3, false}, {6, 4, false}};
  for (const Row& r : rows) {
    // Starts as the opposite of the expected value, so the call has to write it in both the true
    // and the false rows.
    bool half = !r.half;
    EXPECT_EQ(
        line_filter_escaped_taken(
            {reinterpret_cast<const unsigned char*>(in.data()), in.size()},
            r.sent, &half),
        r.taken)
        << r.sent;
    EXPECT_EQ(half, r.half) << r.sent;
  }
}

}  // namespace
