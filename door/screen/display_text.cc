// Display file text: the shown part, its encoding, whole line ends, and code
// page 437 from UTF-8 through the project's one table and stand-ins.
#include "door/screen/display_text.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cp437/cp437_text.h"
#include "os/fd.h"

namespace {

constexpr unsigned char ctrl_z = 0x1A;
constexpr unsigned char ctrl_v = 0x16;  // AVATAR command
constexpr unsigned char ctrl_y = 0x19;  // AVATAR repeat: <character> <count>

// Argument bytes of the AVATAR commands 1-14 (index = command); command 25
// repeats a pattern: <length> <pattern> <count>.
constexpr int avatar_arguments[15] = {0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0};
constexpr unsigned char avatar_repeat_pattern = 25;

// Follows a file's bytes through AVATAR/0+ commands: which bytes belong to a
// command (its introducer and arguments) and which are text.
class AvatarCommands {
 public:
  explicit AvatarCommands(bool avatar) : avatar_(avatar) {}

  bool in_command(unsigned char byte) {
    if (!avatar_) return false;
    if (remaining_ > 0) {
      --remaining_;
      return true;
    }
    if (stage_ == Stage::command) {
      stage_ = Stage::text;
      if (byte == avatar_repeat_pattern) {
        stage_ = Stage::pattern_length;
      } else if (byte < std::size(avatar_arguments)) {
        remaining_ = avatar_arguments[byte];
      }
      return true;
    }
    if (stage_ == Stage::pattern_length) {
      stage_ = Stage::text;
      remaining_ = byte + 1;  // the pattern and its count
      return true;
    }
    if (byte == ctrl_v) {
      stage_ = Stage::command;
      return true;
    }
    if (byte == ctrl_y) {
      remaining_ = 2;
      return true;
    }
    return false;
  }

 private:
  enum class Stage { text, command, pattern_length };
  bool avatar_;
  Stage stage_ = Stage::text;
  int remaining_ = 0;
};

// The length of |file|'s shown part: up to its first Ctrl-Z in the text.
std::size_t shown_length(std::string_view file, DisplayKind kind) {
  AvatarCommands commands(kind == DisplayKind::avatar);
  for (std::size_t i = 0; i < file.size(); ++i) {
    const auto byte = static_cast<unsigned char>(file[i]);
    if (!commands.in_command(byte) && byte == ctrl_z) return i;
  }
  return file.size();
}

// A UTF-8 character begins at |byte| (or it is ASCII).
bool starts_character(unsigned char byte) { return (byte & 0xC0) != 0x80; }

// Builds the pieces of a display file byte by byte.
class PieceCutter {
 public:
  PieceCutter(DisplayText* text, std::size_t piece_size)
      : text_(text), piece_size_(piece_size) {}

  void add(unsigned char byte, bool command) {
    const bool utf8 = text_->encoding == DisplayEncoding::utf8;
    if (piece_.raw.size() >= piece_size_ && (!utf8 || command ||
                                             starts_character(byte)))
      finish();
    piece_.raw += static_cast<char>(byte);
    if (!utf8) {
      piece_.cp437 += static_cast<char>(byte);
    } else if (command) {
      convert_pending();
      piece_.cp437 += static_cast<char>(byte);
    } else {
      pending_ += static_cast<char>(byte);
    }
    if (byte == '\n') finish();
  }

  void finish() {
    convert_pending();
    if (!piece_.raw.empty()) text_->pieces.push_back(std::move(piece_));
    piece_ = DisplayPiece();
  }

 private:
  void convert_pending() {
    if (pending_.empty()) return;
    piece_.cp437 += display_text_to_cp437(pending_);
    pending_.clear();
  }

  DisplayText* text_;
  std::size_t piece_size_;
  DisplayPiece piece_;
  std::string pending_;  // UTF-8 text not yet converted
};

}  // namespace

DisplayKind display_kind_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return DisplayKind::text;
  const std::string extension(path.substr(dot));
  if (strcasecmp(extension.c_str(), ".rip") == 0) return DisplayKind::rip;
  if (strcasecmp(extension.c_str(), ".avt") == 0) return DisplayKind::avatar;
  return DisplayKind::text;
}

DisplayEncoding display_text_encoding(std::string_view file, DisplayKind kind) {
  if (kind == DisplayKind::rip) return DisplayEncoding::cp437;
  const std::string_view shown = file.substr(0, shown_length(file, kind));
  // The text between AVATAR commands, run by run (a character never spans
  // a command).
  AvatarCommands commands(kind == DisplayKind::avatar);
  bool beyond_ascii = false;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= shown.size(); ++i) {
    const bool end = i == shown.size();
    const auto byte = end ? 0 : static_cast<unsigned char>(shown[i]);
    if (!end && !commands.in_command(byte)) {
      if (byte >= 0x80) beyond_ascii = true;
      continue;
    }
    if (cp437_utf8_fault(shown.substr(run, i - run)) != std::string_view::npos)
      return DisplayEncoding::cp437;
    run = i + 1;
  }
  return beyond_ascii ? DisplayEncoding::utf8 : DisplayEncoding::cp437;
}

const char* display_encoding_name(DisplayEncoding encoding) {
  return encoding == DisplayEncoding::utf8 ? "UTF-8" : "code page 437";
}

bool display_file_encoding(const std::string& path, DisplayEncoding* encoding,
                           std::string* err) {
  UniqueFile file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
    bytes.append(buffer, n);
  if (std::ferror(file.get())) {
    *err = path + ": read error";
    return false;
  }
  *encoding = display_text_encoding(bytes, display_kind_of(path));
  return true;
}

DisplayText display_text_prepare(std::string_view file, DisplayKind kind,
                                 std::size_t piece_size) {
  DisplayText text;
  text.encoding = display_text_encoding(file, kind);
  const std::string_view shown = file.substr(0, shown_length(file, kind));
  AvatarCommands commands(kind == DisplayKind::avatar);
  PieceCutter cutter(&text, piece_size);
  bool after_cr = false;
  for (char c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    const bool command = commands.in_command(byte);
    if (!command && byte == '\n' && !after_cr && kind != DisplayKind::rip)
      cutter.add('\r', false);
    cutter.add(byte, command);
    after_cr = !command && byte == '\r';
  }
  cutter.finish();
  return text;
}

std::string display_text_to_cp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    char32_t c;
    if (!cp437_utf8_next(text, &at, &c)) {
      out += '?';
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (!cp437_append_form(c, &out)) {
      out += '?';
    }
  }
  return out;
}
