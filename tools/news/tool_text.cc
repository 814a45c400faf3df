// Code page 437 text for the sysop's terminal.
#include "tools/news/tool_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "cp437/cp437.h"

// Chooses, for each piece of code page 437 text, between the raw bytes and UTF-8: tool_text_for
// takes UTF-8 for standard error once the process-wide flag is set, and otherwise asks the
// terminal check.
bool tool_text_utf8_terminal(FILE* stream) {
  if (!stream || isatty(fileno(stream)) != 1) return false;
  // Adopts the environment's character set for the whole process; without this call nl_langinfo
  // would describe the "C" locale.
  if (!std::setlocale(LC_CTYPE, "")) return false;
  return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

std::string tool_text_cp437_as_utf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 4);
  for (char c : cp437) {
    if (c == '\t' || c == '\n' || c == '\r')
      out += c;
    else
      cp437_append_utf8(static_cast<unsigned char>(c), out);
  }
  return out;
}

namespace {

bool notes_in_utf8 = false;

}  // namespace

void tool_text_notes_in_utf8() { notes_in_utf8 = true; }

std::string tool_text_for(FILE* stream, std::string_view cp437) {
  if ((notes_in_utf8 && stream == stderr) || tool_text_utf8_terminal(stream))
    return tool_text_cp437_as_utf8(cp437);
  return std::string(cp437);
}
