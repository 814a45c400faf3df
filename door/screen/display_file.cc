// Display files: chosen by the caller's terminal, sent piece by piece with
// page pausing and stop/pause keys, shown locally through the interpreter.
#include "door/screen/display_file.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <vector>

#include "door/kit/kit.h"
#include "door/line/line.h"
#include "door/screen/charset.h"
#include "door/screen/display_text.h"
#include "door/screen/local_terminal.h"
#include "door/screen/terminal_output.h"

namespace {

// Longest piece sent at once (a line is usually shorter).
constexpr std::size_t piece_size = 255;
// How long the RIP notice waits for the line to drain at most.
constexpr int64_t drain_limit_ms = 120000;

LocalTerminal local_terminal;

std::string upper(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Two files whose names differ only in case (the install's gazette.ANS, a
// sysop's gazette.ans saved beside it): one is never shown, so the sysop
// hears which.
void note_other_spellings(std::string_view name, const std::string& used) {
  std::vector<std::string> spellings = display_file_spellings(name);
  if (spellings.size() < 2) return;
  std::string text;
  for (std::size_t i = 0; i < spellings.size(); ++i) {
    if (i > 0) text += i + 1 == spellings.size() ? " and " : ", ";
    text += spellings[i];
  }
  text += " differ only in case; " + used + " is the one shown";
  kit_sysop_note(text);
}

UniqueFile open_found(std::string_view name, std::string* path) {
  *path = display_file_find(name);
  if (path->empty()) return nullptr;
  note_other_spellings(name, *path);
  return UniqueFile(std::fopen(path->c_str(), "rb"));
}

// The file part of |name| holds a dot.
bool has_extension(std::string_view name) {
  const std::size_t slash = name.rfind('/');
  const std::string_view file =
      slash == std::string_view::npos ? name : name.substr(slash + 1);
  return file.find('.') != std::string_view::npos;
}

// Opens the first of name+extension that opens, trying only the extensions
// the caller's terminal can show, starting at |first|.
struct Candidate {
  const char* extension;
  int needs;  // 0 always, 1 rip, 2 avatar, 3 ansi
};
constexpr Candidate candidates[] = {
    {".RIP", 1},
    {".AVT", 2},
    {".ANS", 3},
    {".ASC", 0},
};

UniqueFile open_first(std::string_view name, int first, bool rip, bool avatar,
                      bool ansi, std::string* path, int* chosen) {
  for (int i = first; i < static_cast<int>(std::size(candidates)); ++i) {
    const Candidate& c = candidates[i];
    if ((c.needs == 1 && !rip) || (c.needs == 2 && !avatar) ||
        (c.needs == 3 && !ansi)) {
      continue;
    }
    std::string full(name);
    full += c.extension;
    if (UniqueFile file = open_found(full, path)) {
      *chosen = i;
      return file;
    }
  }
  path->clear();
  return nullptr;
}

// A display file made ready to send (display_text_prepare), handed out a
// piece at a time.
class DisplaySource {
 public:
  // Reads the rest of |file|, read as |kind|. False on a read error (what
  // was read is kept).
  bool load(std::FILE* file, DisplayKind kind) {
    std::string bytes;
    char buffer[8192];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      bytes.append(buffer, n);
    text_ = display_text_prepare(bytes, kind, piece_size);
    next_ = 0;
    return !std::ferror(file);
  }

  // The next piece; null at the end.
  const DisplayPiece* next() {
    return next_ < text_.pieces.size() ? &text_.pieces[next_++] : nullptr;
  }

  // True when a piece from the next one on ends a line (CR or LF): the
  // line about to go out is a whole one, which the line counter counts.
  bool line_ends_ahead() const {
    for (std::size_t i = next_; i < text_.pieces.size(); ++i)
      if (ends_line(text_.pieces[i])) return true;
    return false;
  }

  static bool ends_line(const DisplayPiece& piece) {
    const char last = piece.raw.back();
    return last == '\r' || last == '\n';
  }

  DisplayEncoding encoding() const { return text_.encoding; }

 private:
  DisplayText text_;
  std::size_t next_ = 0;
};

std::span<const unsigned char> bytes_of(std::string_view text) {
  return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

void show_locally(std::span<const unsigned char> piece) {
  int bells = local_terminal.bells();
  local_terminal.feed(piece, kit.screen);
  if (local_terminal.bells() != bells && kit.beep) kit.beep();
}

// A piece of the file for the caller: a UTF-8 file's own bytes for a caller
// whose terminal takes UTF-8 (encoded once, not twice), otherwise its code
// page 437 form in the caller's character set.
void send_to_caller(const DisplaySource& source, const DisplayPiece& piece) {
  if (source.encoding() == DisplayEncoding::utf8 && charset_utf8_caller()) {
    kit_send(bytes_of(piece.raw));
  } else {
    charset_send(bytes_of(piece.cp437));
  }
}

bool is_stop_key(unsigned char key) {
  return key == 'n' || key == 'N' || key == 's' || key == 'S' || key == 0x03 ||
         key == 0x0B || key == 0x18;
}

enum class PromptAnswer { go_on, no_more_pauses, stop };

// The page-pause prompt: shown in its colour, answered, then erased.
PromptAnswer pause_prompt_ask() {
  TerminalWriter out = TerminalWriter::for_kit();
  const unsigned char remembered = kit.screen.attribute;
  out.attribute(pause_prompt_colour);
  out.text(pause_prompt);
  out.attribute(remembered);
  out.send();
  PromptAnswer answer = PromptAnswer::go_on;
  for (;;) {
    const auto key = static_cast<unsigned char>(kit_get_key(1));
    if (key == 'y' || key == 'Y' || key == '\r' || key == ' ') break;
    if (key == '=') {
      answer = PromptAnswer::no_more_pauses;
      break;
    }
    if (is_stop_key(key)) {
      answer = PromptAnswer::stop;
      kit_discard_output();
      break;
    }
  }
  kit.stop_requested = false;
  kit.pause_requested = false;
  TerminalWriter erase = TerminalWriter::for_kit();
  for (std::size_t i = 0; i < pause_prompt.size(); ++i) erase.text("\b \b");
  erase.send();
  return answer;
}

// The local notice shown while a RIP file without companion is sent; the
// row beneath it comes back afterwards.
class RipNotice {
 public:
  explicit RipNotice(const std::string& name) {
    ScreenModel& screen = kit.screen;
    row_ = screen.area_bottom;
    for (int c = 1; c <= screen_columns; ++c)
      saved_.push_back(screen.at(row_, c));
    std::string text = "Sending RIP file: " + name;
    for (int c = 1; c <= screen_columns; ++c) {
      const unsigned char ch =
          c <= static_cast<int>(text.size()) ? text[c - 1] : ' ';
      screen.put(row_, c, Cell{ch, 0x0F});
    }
  }
  ~RipNotice() {
    for (int c = 1; c <= screen_columns; ++c)
      kit.screen.put(row_, c, saved_[c - 1]);
  }
  RipNotice(const RipNotice&) = delete;
  RipNotice& operator=(const RipNotice&) = delete;

 private:
  int row_;
  std::vector<Cell> saved_;
};

void wait_for_drain() {
  if (!kit.line) return;
  const int64_t start = kit_clock();
  while (!kit.line->drain(100)) {
    kit_service(0);
    if (!kit.line || !kit.line->carrier()) return;
    if (kit_clock() - start > drain_limit_ms) return;
  }
}

}  // namespace

std::vector<std::string> display_file_spellings(std::string_view name) {
  std::vector<std::string> found;
  if (name.empty()) return found;
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string_view::npos
                                    ? "."
                                    : std::string(name.substr(0, slash + 1));
  const std::string file(
      slash == std::string_view::npos ? name : name.substr(slash + 1));
  const std::string prefix = slash == std::string_view::npos ? "" : directory;
  UniqueDir dir(opendir(directory.c_str()));
  if (!dir) return found;
  while (dirent* entry = readdir(dir.get())) {
    if (strcasecmp(entry->d_name, file.c_str()) != 0) continue;
    const std::string candidate = prefix + entry->d_name;
    if (is_regular_file(candidate)) found.push_back(candidate);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string display_file_find(std::string_view name) {
  if (name.empty()) return "";
  std::string exact(name);
  if (is_regular_file(exact)) return exact;
  // Several spellings of one name: take the first in byte order, so the
  // choice does not depend on the directory's order.
  std::vector<std::string> spellings = display_file_spellings(name);
  return spellings.empty() ? "" : spellings.front();
}

bool display_file_choose(std::string_view name, bool rip, bool avatar,
                         bool ansi, DisplayChoice* choice) {
  *choice = DisplayChoice();
  if (has_extension(name)) {
    choice->file = open_found(name, &choice->path);
    if (!choice->file) return false;
    if (upper(name).find(".RIP") != std::string::npos) {
      choice->rip = true;
      choice->notice = upper(name);
    }
    return true;
  }
  int chosen = -1;
  choice->file = open_first(name, 0, rip, avatar, ansi, &choice->path, &chosen);
  if (!choice->file) return false;
  if (chosen == 0) {
    choice->rip = true;
    int companion = -1;
    choice->companion = open_first(name, 1, rip, avatar, ansi,
                                   &choice->companion_path, &companion);
    if (!choice->companion) choice->notice = upper(std::string(name) + ".RIP");
  }
  return true;
}

bool door_send_file(const char* name) {
  kit_start();
  kit_service(0);
  if (!name) {
    door_control.last_error = door_error_bad_parameter;
    return false;
  }
  DisplayChoice choice;
  if (!display_file_choose(name, door_control.rip, door_control.avatar,
                           door_control.ansi, &choice)) {
    door_control.last_error = door_error_file_not_found;
    return false;
  }

  local_terminal.reset(kit.screen);
  kit.stop_requested = false;
  kit.pause_requested = false;
  bool pausing = door_control.page_pausing && !choice.rip;
  const int screen_length =
      door_control.screen_length >= 3 ? door_control.screen_length : 23;
  std::unique_ptr<RipNotice> notice;
  if (choice.rip && !choice.companion) {
    notice = std::make_unique<RipNotice>(choice.notice);
  }

  DisplaySource source;
  source.load(choice.file.get(),
              choice.rip ? DisplayKind::rip : display_kind_of(choice.path));
  DisplaySource companion;
  if (choice.companion)
    companion.load(choice.companion.get(),
                   display_kind_of(choice.companion_path));
  bool companion_left = choice.companion != nullptr;
  int lines = 2;
  bool stopped = false;
  // The pause prompt goes out where a line has ended, before the first piece
  // of the line whose end brings the counter to the screen's length (a line
  // of art with many colour changes is several pieces, and the prompt must
  // not land inside it or inside one of its escape sequences).
  bool line_start = true;
  bool asked_for_line = false;
  for (;;) {
    kit_service(0);
    if (kit.pause_requested) {
      kit_flush_input();
      kit.stop_requested = false;
      kit.pause_requested = false;
      kit_get_key(1);
      kit.stop_requested = false;
      kit.pause_requested = false;
    }
    if (kit.stop_requested) {
      kit.stop_requested = false;
      kit_discard_output();
      stopped = true;
      break;
    }
    if (line_start && pausing && lines + 1 >= screen_length &&
        source.line_ends_ahead()) {
      const PromptAnswer answer = pause_prompt_ask();
      if (answer == PromptAnswer::stop) {
        stopped = true;
        break;
      }
      if (answer == PromptAnswer::no_more_pauses) pausing = false;
      asked_for_line = true;
    }
    const DisplayPiece* piece = source.next();
    if (!piece) break;
    line_start = DisplaySource::ends_line(*piece);
    if (line_start) {
      ++lines;
      if (asked_for_line) lines = 2;
      asked_for_line = false;
    }
    if (choice.rip) {
      // The companion, a piece at a time, while it lasts.
      if (companion_left) {
        const DisplayPiece* local = companion.next();
        companion_left = local != nullptr;
        if (local) show_locally(bytes_of(local->cp437));
      }
    } else {
      show_locally(bytes_of(piece->cp437));
      // The caller's terminal takes the file's colours too: the pause prompt
      // and the sysop's keys change colour from the one the file left.
      if (local_terminal.colour_set() && kit_dialect() != Dialect::ascii)
        kit.current_attribute = kit.screen.attribute;
    }
    send_to_caller(source, *piece);
  }
  if (!stopped && companion_left) {
    while (const DisplayPiece* local = companion.next())
      show_locally(bytes_of(local->cp437));
  }
  if (notice) wait_for_drain();
  notice.reset();
  if (choice.rip) {
    // The caller's terminal took RIP codes; its colour is not known.
    kit.current_attribute = -1;
  } else if (local_terminal.colour_set() && kit_dialect() != Dialect::ascii) {
    kit.current_attribute = kit.screen.attribute;
  }
  kit.screen.dirty = true;
  return true;
}
