// libFuzzer harness for display files: any bytes, read as each kind. The
// pieces must never be empty or much longer than asked, hold a line feed
// only at their end, stop before the Ctrl-Z, and keep every line feed of the
// file (each after a CR, unless it is a RIP file); a code page 437 file goes
// out as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/screen/display_text.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  constexpr std::size_t piece_size = 16;
  for (DisplayKind kind :
       {DisplayKind::text, DisplayKind::avatar, DisplayKind::rip}) {
    const DisplayText text = display_text_prepare(file, kind, piece_size);
    check(text.encoding == display_text_encoding(file, kind));
    std::string sent;
    for (const DisplayPiece& piece : text.pieces) {
      check(!piece.raw.empty());
      check(piece.raw.size() <= piece_size + 3);  // a UTF-8 character's tail
      check(piece.raw.find('\n') == std::string::npos ||
            piece.raw.find('\n') == piece.raw.size() - 1);
      if (text.encoding == DisplayEncoding::cp437) check(piece.cp437 == piece.raw);
      sent += piece.raw;
    }
    const std::size_t shown = file.find('\x1A');
    if (kind == DisplayKind::rip) {
      check(sent == file.substr(0, shown));
      continue;
    }
    if (kind == DisplayKind::text) {
      check(sent.find('\x1A') == std::string::npos);
      const std::string_view before = file.substr(0, shown);
      std::size_t line_feeds = 0;
      for (char c : before) line_feeds += c == '\n';
      std::size_t sent_feeds = 0;
      for (std::size_t i = 0; i < sent.size(); ++i) {
        if (sent[i] != '\n') continue;
        ++sent_feeds;
        check(i > 0 && sent[i - 1] == '\r');
      }
      check(sent_feeds == line_feeds);
    }
  }
  return 0;
}
