// Time to make a display file ready to send (the Ctrl-Z cut, whole line
// ends, the encoding and code page 437 from UTF-8), per form of the same
// full-screen ANSI art, beside cutting the bytes into pieces as they are (a
// line or 255 bytes, all sending a file did before). Prints figures; not a
// test.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "cp437/cp437.h"
#include "door/screen/display_text.h"

namespace {

constexpr int iterations = 2000;

// 25 rows of coloured text, box lines and shades, CR LF line ends.
std::string art_cp437() {
  std::string art = "\x1b[2J\x1b[1;1H";
  for (int row = 1; row <= 25; ++row) {
    art += row % 2 ? "\x1b[0;1;33;44m" : "\x1b[0;36;40m";
    if (row % 3 == 0) {
      art += "\xDA" + std::string(78, '\xC4') + "\xBF";
    } else {
      char text[96];
      std::snprintf(text, sizeof text,
                    " \xB3 Caf\x82 news, row %02d \xB0\xB1\xB2\xDB the village",
                    row);
      art += text;
    }
    art += "\r\n";
  }
  return art;
}

std::string without_cr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string as_utf8(const std::string& cp437) {
  std::string out;
  for (unsigned char c : cp437) {
    if (c < 0x80)
      out += static_cast<char>(c);
    else
      cp437_append_utf8(c, out);
  }
  return out;
}

// The pieces of |bytes| as they are.
std::vector<std::string> plain_pieces(const std::string& bytes) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : bytes) {
    piece += c;
    if (c == '\n' || piece.size() == 255) pieces.push_back(std::move(piece)), piece.clear();
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

template <typename F>
double microseconds_per_file(F&& work) {
  const auto start = std::chrono::steady_clock::now();
  std::size_t sink = 0;
  for (int i = 0; i < iterations; ++i) sink += work();
  const auto end = std::chrono::steady_clock::now();
  if (sink == 1) std::puts("");
  return std::chrono::duration<double, std::micro>(end - start).count() /
         iterations;
}

}  // namespace

int main() {
  const std::string crlf = art_cp437();
  const std::string forms[][2] = {
      {"code page 437, CR LF", crlf},
      {"code page 437, LF", without_cr(crlf)},
      {"UTF-8, LF", as_utf8(without_cr(crlf))},
      {"code page 437 + SAUCE", crlf + "\x1A" + std::string(128, 'S')},
  };
  const double copy = microseconds_per_file(
      [&] { return plain_pieces(crlf).size(); });
  std::printf("pieces of the %zu-byte art as they are: %.2f us\n", crlf.size(),
              copy);
  for (const auto& form : forms) {
    const std::string& bytes = form[1];
    const double us = microseconds_per_file([&] {
      return display_text_prepare(bytes, DisplayKind::text, 255).pieces.size();
    });
    std::printf("%-24s %6zu bytes %8.2f us  %6.1f x as they are\n",
                form[0].c_str(), bytes.size(), us, us / copy);
  }
  return 0;
}
