// The news as plain lines for callers without ANSI or AVATAR.
#include "news/plain_reader.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "door/door.h"
#include "list/list.h"
#include "news/error_report.h"
#include "news/files.h"
#include "news/index.h"
#include "news/instructions.h"
#include "news/retrieval.h"
#include "news/viewer.h"

namespace {

// A line of text fills 79 columns: a line end after an 80th character would
// give an empty line on terminals that wrap at once.
constexpr size_t line_columns = 79;

constexpr std::string_view more_prompt = "-- More --";
constexpr std::string_view key_prompt = "Hit any key";
constexpr std::string_view random_prompt = "Hit any key, Q stops";
// The plain callers' own instructions page, when the door directory has one
// (instruct.txt speaks of arrow keys and windows), and the most of it shown.
constexpr const char* plain_instructions_name = "instruct.asc";
constexpr size_t plain_instructions_max_bytes = 16384;
constexpr std::string_view list_prompt =
    "Number to read, Enter for more, P back, Q quit: ";

void say(std::string_view text) { door_display_string(std::string(text).c_str()); }

// Takes |prompt| back off the caller's line.
void erase(std::string_view prompt) {
  std::string back;
  for (size_t i = 0; i < prompt.size(); ++i) back += "\b \b";
  say(back);
}

bool is_quit(char key) { return key == 'q' || key == 'Q'; }

// Sends lines and pauses with "-- More --" before a line that would not fit
// on the caller's screen any more.
class Pager {
 public:
  Pager() : room_(plain_screen_lines() - 1) {}

  // Sends |text| and a line end; false (nothing sent) when the caller
  // answers the More prompt with Q.
  bool line(std::string_view text) {
    if (shown_ >= room_) {
      say(more_prompt);
      const char key = door_get_key(1);
      erase(more_prompt);
      if (is_quit(key)) return false;
      shown_ = 0;
    }
    say(plain_text(text));
    say("\r\n");
    ++shown_;
    return true;
  }

 private:
  int room_;
  int shown_ = 0;
};

// Waits at |prompt| ("Hit any key") and returns the key.
char key_at_end(std::string_view prompt = key_prompt) {
  say(prompt);
  const char key = door_get_key(1);
  erase(prompt);
  return key;
}

// True when the last line of |text| that holds anything says "any key"
// itself ("Any key goes on."): the page needs no prompt of the door's.
bool ends_asking_for_a_key(std::string_view text) {
  const size_t last = text.find_last_not_of(" \t\r\n");
  if (last == std::string_view::npos) return false;
  const size_t newline = text.find_last_of('\n', last);
  const size_t begin = newline == std::string_view::npos ? 0 : newline + 1;
  std::string line(text.substr(begin, last + 1 - begin));
  for (char& c : line) c = char(std::tolower(static_cast<unsigned char>(c)));
  return line.find("any key") != std::string::npos;
}

// The headlines in the browser's order.
std::vector<IndexRecord*> headlines() {
  std::vector<IndexRecord*> all;
  if (!headline_list) return all;
  for (void* h = list_first(headline_list); h; h = list_next(h))
    all.push_back(static_cast<IndexRecord*>(h));
  return all;
}

int digits_of(size_t number) {
  int digits = 1;
  while (number >= 10) number /= 10, ++digits;
  return digits;
}

void show_page(const std::vector<IndexRecord*>& all, size_t top, size_t rows) {
  const int width = digits_of(all.size());
  for (size_t i = top; i < all.size() && i < top + rows; ++i) {
    std::string number = std::to_string(i + 1);
    std::string line = std::string(width - number.size(), ' ') + number +
                       "  " + plain_text(all[i]->headline);
    if (line.size() > line_columns) line.resize(line_columns);
    say(line + "\r\n");
  }
}

// What the caller answered at the headline prompt.
struct ListAnswer {
  enum Kind { more, back, quit, number } kind;
  size_t value = 0;
};

ListAnswer ask_list(int width) {
  say(list_prompt);
  std::string typed;
  for (;;) {
    const char key = door_get_key(1);
    if (key >= '0' && key <= '9') {
      if (int(typed.size()) < width) {
        typed += key;
        say(std::string(1, key));
      }
    } else if ((key == '\b' || key == 0x7F) && !typed.empty()) {
      typed.pop_back();
      say("\b \b");
    } else if (key == '\r') {
      if (typed.empty()) return {ListAnswer::more};
      return {ListAnswer::number, std::stoul(typed)};
    } else if (typed.empty() && (key == 'p' || key == 'P')) {
      return {ListAnswer::back};
    } else if (typed.empty() && is_quit(key)) {
      return {ListAnswer::quit};
    }
  }
}

}  // namespace

bool plain_caller() { return !door_control.ansi && !door_control.avatar; }

int plain_screen_lines() {
  const int lines = door_control.screen_length;
  return lines >= 5 && lines <= 200 ? lines : 24;
}

std::string plain_text(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if ((c >= 0 && c < 0x20) || c == 0x7F) c = ' ';
  return out;
}

std::string plain_without_descriptions(std::string_view text) {
  std::string out;
  for (;;) {
    const size_t open = text.find('`');
    out += text.substr(0, open);
    if (open == std::string_view::npos) return out;
    const size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) return out;
    text.remove_prefix(close + 1);
  }
}

void plain_browse_headlines() {
  const std::vector<IndexRecord*> all = headlines();
  if (all.empty()) {
    report_no_news();
    return;
  }
  const size_t rows = size_t(plain_screen_lines() - 1);
  const int width = digits_of(all.size());
  size_t top = 0;
  // After a number outside the list the page stays as it is: sent again it
  // would scroll the line saying so off a 24-row screen.
  bool show = true;
  for (;;) {
    if (show) {
      say("\r\n");
      show_page(all, top, rows);
    }
    show = true;
    const ListAnswer answer = ask_list(width);
    say("\r\n");
    switch (answer.kind) {
      case ListAnswer::more:
        top = top + rows < all.size() ? top + rows : 0;
        break;
      case ListAnswer::back:
        top = top >= rows ? top - rows : 0;
        break;
      case ListAnswer::quit:
        return;
      case ListAnswer::number:
        if (answer.value < 1 || answer.value > all.size()) {
          say("There is no headline " + std::to_string(answer.value) +
              (all.size() == 1 ? ": the only one is 1.\r\n"
                               : ": the headlines are 1 to " +
                                     std::to_string(all.size()) + ".\r\n"));
          show = false;
          break;
        }
        current_headline = all[answer.value - 1];
        fetch_article(0);
        plain_show_article();
        break;
    }
  }
}

int16_t plain_show_article(bool random) {
  FILE* story = retrieval_take_story();
  if (!story) {
    say("\r\nCannot open article file!\r\n");
    return 'q';
  }
  std::string bytes;
  if (!viewer_read_whole(story, &bytes))
    report_error(error_memory,
                 "cannot allocate memory for uncompressed article", 1);
  files_close(&story);  // the article text is gone with its stream
  const std::string text = viewer_text_mode(bytes);
  std::string().swap(bytes);

  Pager pager;
  bool going = true;
  auto emit = [&](std::string_view line) {
    if (going) going = pager.line(line);
  };
  say("\r\n");
  viewer_wrap_columns(current_headline ? current_headline->headline : "",
                      line_columns, emit);
  emit("");
  viewer_wrap_columns(viewer_article_body(text), line_columns, emit);
  if (!going) return 'q';
  return int16_t(static_cast<signed char>(
      key_at_end(random ? random_prompt : key_prompt)));
}

void plain_random_reading() {
  say("\r\nArticles at random: any key after one brings the next, Q quits.\r\n");
  int16_t key;
  do {
    fetch_article(1);
    key = plain_show_article(true);
  } while (!is_quit(char(key)));
}

void plain_instructions() {
  size_t most = plain_instructions_max_bytes;
  FILE* file = files_open(plain_instructions_name, "rb");
  if (!file) {
    most = instructions_max_bytes;
    file = files_open("instruct.txt", "rb");
  }
  if (!file) {
    say("\r\nCannot open the instruction file!  ");
    key_at_end();
    say("\r\n");
    return;
  }
  std::string bytes(most, '\0');
  bytes.resize(std::fread(bytes.data(), 1, most, file));
  files_close(&file);
  // The text ends at its first NUL, as the window's does.
  const std::string text =
      plain_without_descriptions(bytes.substr(0, bytes.find('\0')));
  Pager pager;
  say("\r\n");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (!pager.line(line)) return;
  }
  // "Any key goes on." at the end of the page is its prompt; the door's
  // "Hit any key" would say it twice.
  if (ends_asking_for_a_key(text))
    door_get_key(1);
  else
    key_at_end();
}

void plain_take_back(std::string_view prompt) {
  erase(prompt);
  say("\r\n");
}
