// What a display file holds for the caller: the text before its Ctrl-Z (a
// SAUCE record and its comments follow that), its encoding (code page 437,
// or UTF-8 as today's editors save it) and its line ends made whole for
// files saved with LF alone. In an AVATAR file the bytes of a command (a
// colour, a cursor row of 10 or 26, a repeat count) are never taken for
// text. Pure: bytes in, bytes out.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum class DisplayEncoding { cp437, utf8 };

// How a display file's bytes are read: plain text with ANSI codes (.ANS,
// .ASC), AVATAR/0+ (.AVT), or RIP (sent exactly as it is up to its Ctrl-Z).
enum class DisplayKind { text, avatar, rip };

// The kind of the display file at |path|, by its extension.
DisplayKind display_kind_of(std::string_view path);

// UTF-8 when the text of |file| before its first Ctrl-Z is well-formed
// UTF-8 throughout and holds at least one character beyond ASCII; code page
// 437 otherwise (its box characters are lone high bytes, which UTF-8 never
// has), and always for a RIP file. AVATAR commands do not count.
DisplayEncoding display_text_encoding(std::string_view file, DisplayKind kind);

// "code page 437" or "UTF-8".
const char* display_encoding_name(DisplayEncoding encoding);

// Reads the display file at |path| and finds the encoding of its shown part
// (for reports on a door directory). False with |*err| saying why when the
// file cannot be read.
bool display_file_encoding(const std::string& path, DisplayEncoding* encoding,
                           std::string* err);

// One piece of a display file as it goes out: its bytes as the file holds
// them (for a UTF-8 caller) and in code page 437 (for the local screen and
// every other caller). The same for a code page 437 file.
struct DisplayPiece {
  std::string raw;
  std::string cp437;
};

// A display file made ready to send.
struct DisplayText {
  DisplayEncoding encoding = DisplayEncoding::cp437;
  std::vector<DisplayPiece> pieces;
};

// Cuts |file| at its first Ctrl-Z (outside an AVATAR command) and into
// pieces: each ends after a line feed byte or holds |piece_size| bytes (a
// UTF-8 character is never split). Unless it is a RIP file, a LF that does
// not follow a CR goes out as CR LF; a UTF-8 file's pieces get their code
// page 437 form, each character as its byte or the importer's stand-in, "?"
// when it has neither (ASCII, escape codes and AVATAR commands unchanged).
DisplayText display_text_prepare(std::string_view file, DisplayKind kind,
                                 std::size_t piece_size);

// UTF-8 |text| as code page 437: ASCII as it is (escape sequences and control
// bytes included), every other character as its byte or the importer's
// stand-in, "?" when it has neither (and for a byte that is not UTF-8).
std::string display_text_to_cp437(std::string_view text);
