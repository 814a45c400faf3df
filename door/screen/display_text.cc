// Display file text: the shown part, its encoding, whole line ends, and code
// page 437 from UTF-8 through the project's one table and stand-ins.
#include "door/screen/display_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "cp437/cp437_text.h"

namespace {

constexpr char ctrl_z = 0x1A;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string_view display_text_shown(std::string_view file) {
  const std::size_t end = file.find(ctrl_z);
  return end == std::string_view::npos ? file : file.substr(0, end);
}

DisplayEncoding display_text_encoding(std::string_view shown) {
  bool beyond_ascii = false;
  for (char c : shown) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      beyond_ascii = true;
      break;
    }
  }
  if (!beyond_ascii) return DisplayEncoding::cp437;
  return cp437_utf8_fault(shown) == std::string_view::npos
             ? DisplayEncoding::utf8
             : DisplayEncoding::cp437;
}

const char* display_encoding_name(DisplayEncoding encoding) {
  return encoding == DisplayEncoding::utf8 ? "UTF-8" : "code page 437";
}

bool display_file_encoding(const std::string& path, DisplayEncoding* encoding,
                           std::string* err) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    *err = path + ": " + std::strerror(errno);
    return false;
  }
  std::string bytes;
  char buffer[8192];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
    bytes.append(buffer, n);
    if (bytes.find(ctrl_z) != std::string::npos) break;
  }
  if (std::ferror(file.get())) {
    *err = path + ": read error";
    return false;
  }
  *encoding = display_text_encoding(display_text_shown(bytes));
  return true;
}

std::string display_text_line_ends(std::string_view text, bool* after_cr) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n' && !*after_cr) out += '\r';
    out += c;
    *after_cr = c == '\r';
  }
  return out;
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

std::size_t display_text_cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  // Back over continuation bytes to the start of the character they belong
  // to, unless the whole of the limit is one (malformed) run of them.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return cut == 0 ? limit : cut;
}
