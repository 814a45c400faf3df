// The article viewer and its re-flow of the article body.
#include "news/viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "door/door.h"
#include "list/list.h"
#include "news/error_report.h"
#include "news/files.h"
#include "news/index.h"
#include "news/retrieval.h"
#include "news/shown_text.h"

namespace {

constexpr size_t wrap_width = 35;  // a line closes once it is longer

// The line list: every line copied into an element of exactly its length
// and its NUL, inserted at the front, so that it is walked from the last
// element backwards in reading order.
void store_line(List* lines, std::string_view line) {
  char* element = static_cast<char*>(list_alloc_node(uint16_t(line.size() + 1)));
  std::memcpy(element, line.data(), line.size());
  element[line.size()] = '\0';
  list_insert_after(lines, element, list_front(lines));
}

// Bytes a caller's terminal would act on (ESC, BEL, NUL, DEL, ...): an
// article body from another program's news file may hold them, and they are
// shown as blanks, as headlines are. Line feeds, carriage returns and the
// bytes 0x03 and 0x04 are blanks of the re-flow anyway.
bool is_control(char c) {
  unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

bool is_blank(char c) { return c == ' ' || is_control(c); }

struct Word {
  std::string_view text;   // "" at the end of the body
  bool paragraph = false;  // an empty line stands before it
};

// The next word of |body| from |*at| on, the blanks before it skipped; an
// empty line among them (two line feeds with only blanks or carriage
// returns between) marks a new paragraph. |*at| moves past the word.
Word next_word(std::string_view body, size_t* at) {
  Word word;
  size_t i = *at;
  bool after_line_feed = false;
  for (; i < body.size() && is_blank(body[i]); ++i) {
    if (body[i] == '\n') {
      if (after_line_feed) word.paragraph = true;
      after_line_feed = true;
    } else if (body[i] != ' ' && body[i] != '\r') {
      after_line_feed = false;
    }
  }
  size_t j = i;
  while (j < body.size() && !is_blank(body[j])) ++j;
  *at = j;
  word.text = body.substr(i, j - i);
  return word;
}

// The article window's text area. Rows top + 1 to 21 hold, once the headline
// has scrolled away, one window-full of lines; row 22 takes the prompt and
// the lines scrolling in.
struct Page {
  int left, top, right;
  const std::string& headline;
  const std::vector<const char*>& lines;  // in reading order

  int first_page() const { return 19 - top; }   // rows top + 3 to 21
  int window_rows() const { return 21 - top; }  // rows top + 1 to 21
  // What scrolling brings to the rows from top + 1 down: the headline, the
  // blank row below it, then the lines.
  std::string_view tape(int at) const {
    if (at == 0) return headline;
    if (at == 1) return {};
    return lines[size_t(at - 2)];
  }
  int tape_length() const { return int(lines.size()) + 2; }
};

// Puts one line on row 22 and moves the window's interior up by a row.
void scroll_in(const Page& page, std::string_view line) {
  door_set_colour(7, 0);
  door_set_cursor(22, page.left + 3);
  door_printf("%s", std::string(line).c_str());
  door_scroll(page.left + 1, page.top + 1, page.right - 1, 22, 1, 0);
}

// The first page under the headline, one pause when it is full, and the
// rest scrolled in: for articles that the first page and one window-full of
// scroll-in hold.
void show_first_page_and_scroll(const Page& page) {
  int row = page.top + 3;
  bool paged = false;
  for (const char* line : page.lines) {
    if (paged) {
      scroll_in(page, line);
      continue;
    }
    door_set_cursor(row, page.left + 3);
    ++row;
    door_printf("%s", line);
    if (row == 22) {
      print_at(0, 3, 22, page.left + 1, " Hit any key ", 0);
      door_get_key(1);
      print_at(7, 0, 22, page.left + 1, "             ", 0);
      paged = true;
    }
  }
}

// Bytes a cursor move costs the caller's line, about.
int cursor_bytes() { return door_control.avatar ? 4 : 8; }

// What scrolling |count| lines in one by one costs the line, about: AVATAR
// scrolls with one 7-byte command, ANSI terminals get the window's moved
// rows again for every line.
int scroll_in_bytes(const Page& page, int from, int count) {
  int scroll =
      door_control.avatar
          ? 7
          : page.window_rows() * (page.right - page.left + cursor_bytes());
  int bytes = 0;
  for (int at = from; at < from + count; ++at)
    bytes += cursor_bytes() + int(page.tape(at).size()) + scroll;
  return bytes;
}

// What rewriting the rows that change costs, about: each row its new text
// and blanks over what is left of the old.
int redraw_bytes(const Page& page, int old_top, int new_top) {
  int bytes = 0;
  for (int r = 0; r < page.window_rows(); ++r) {
    std::string_view was = page.tape(old_top + r), now = page.tape(new_top + r);
    if (was == now && old_top + r > 0 && new_top + r > 0) continue;
    bytes += cursor_bytes() + int(now.size()) +
             std::max(0, shown_width(was) - shown_width(now));
  }
  return bytes;
}

// Rewrites the window's rows from the state where they show the tape from
// |old_top| to the one where they show it from |new_top|.
void redraw(const Page& page, int old_top, int new_top) {
  for (int r = 0; r < page.window_rows(); ++r) {
    const int at = new_top + r;
    std::string_view was = page.tape(old_top + r), now = page.tape(at);
    if (was == now && old_top + r > 0 && at > 0) continue;
    const int row = page.top + 1 + r;
    door_set_colour(at == 0 ? 15 : 7, 0);
    door_set_cursor(row, page.left + 3);
    door_printf("%s", std::string(now).c_str());
    const int left_over = shown_width(was) - shown_width(now);
    if (left_over > 0) {
      door_set_colour(7, 0);
      door_printf("%s", std::string(size_t(left_over), ' ').c_str());
    }
  }
}

// An article longer than the first page and one window-full of scroll-in:
// after the first page each window-full of new lines is shown, scrolled in
// or rewritten, whichever costs the caller's line less, with the prompt
// below it; the last one ends with the article's last line on row 21, as
// scrolling would leave it. Q at a later prompt ends the article there.
// Returns the closing key.
char show_page_by_page(const Page& page) {
  int row = page.top + 3;
  for (int i = 0; i < page.first_page(); ++i) {
    door_set_cursor(row++, page.left + 3);
    door_printf("%s", page.lines[size_t(i)]);
  }
  print_at(0, 3, 22, page.left + 1, " Hit any key ", 0);
  door_get_key(1);
  print_at(7, 0, 22, page.left + 1, "             ", 0);
  const int rows = page.window_rows();
  const int last_top = page.tape_length() - rows;
  for (int shown = 0; shown < last_top;) {
    const int next = std::min(shown + rows, last_top);
    if (scroll_in_bytes(page, shown + rows, next - shown) <
        redraw_bytes(page, shown, next)) {
      for (int at = shown + rows; at < next + rows; ++at)
        scroll_in(page, page.tape(at));
    } else {
      redraw(page, shown, next);
    }
    shown = next;
    if (shown == last_top) break;
    print_at(0, 3, 22, page.left + 1, " Hit any key ", 0);
    const char key = door_get_key(1);
    if (key == 'q' || key == 'Q') return key;
    print_at(7, 0, 22, page.left + 1, "             ", 0);
  }
  return door_get_key(1);
}

}  // namespace

std::string viewer_text_mode(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c != '\r') text.push_back(c);
  }
  return text;
}

std::string_view viewer_article_body(std::string_view text) {
  size_t start = text.find_first_not_of('~');
  if (start == std::string_view::npos) return {};
  size_t end_of_first = text.find('~', start);
  if (end_of_first == std::string_view::npos) return {};
  size_t body = text.find_first_not_of('~', end_of_first);
  if (body == std::string_view::npos) return {};
  size_t end = text.find('~', body);
  return text.substr(body, end == std::string_view::npos ? end : end - body);
}

int viewer_wrap(std::string_view body,
                const std::function<void(std::string_view)>& emit) {
  int count = 0;
  std::string line;
  bool under_way = false;
  auto finish = [&](std::string_view text) {
    emit(text);
    ++count;
  };
  size_t at = 0;
  for (Word next; !(next = next_word(body, &at)).text.empty();) {
    std::string_view word = next.text;
    if (next.paragraph && (under_way || count > 0)) {
      if (under_way) finish(line);
      under_way = false;
      finish("");
    }
    while (word.size() > size_t(viewer_line_room)) {
      if (under_way) finish(line);
      under_way = false;
      finish(word.substr(0, viewer_line_room));
      word.remove_prefix(viewer_line_room);
    }
    if (under_way && line.size() + 1 + word.size() > size_t(viewer_line_room)) {
      finish(line);
      under_way = false;
    }
    if (!under_way) {
      line.assign(word);
      under_way = true;
    } else {
      line.push_back(' ');
      line.append(word);
    }
    if (line.size() > wrap_width) {
      finish(line);
      under_way = false;
    }
  }
  if (under_way) finish(line);
  return count;
}

bool viewer_read_whole(FILE* file, std::string* bytes) {
  int fd = fileno(file);
  struct stat info;
  size_t size = fstat(fd, &info) == 0 ? size_t(info.st_size) : 0;
  try {
    bytes->assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = pread(fd, bytes->data() + got, size - got, off_t(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  bytes->resize(got);
  return true;
}

int viewer_wrap_columns(std::string_view body, size_t columns,
                        const std::function<void(std::string_view)>& emit) {
  int count = 0;
  std::string line;
  auto finish = [&](std::string_view text) {
    emit(text);
    ++count;
  };
  size_t at = 0;
  for (Word next; !(next = next_word(body, &at)).text.empty();) {
    std::string_view word = next.text;
    if (next.paragraph && (!line.empty() || count > 0)) {
      if (!line.empty()) finish(line);
      line.clear();
      finish("");
    }
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      finish(line);
      line.clear();
    }
    while (word.size() > columns) {
      if (!line.empty()) finish(line);
      line.clear();
      finish(word.substr(0, columns));
      word.remove_prefix(columns);
    }
    if (word.empty()) continue;
    if (!line.empty()) line.push_back(' ');
    line.append(word);
  }
  if (!line.empty()) finish(line);
  return count;
}

int16_t show_article(int16_t random) {
  List* lines = list_create();
  FILE* story = retrieval_take_story();
  if (!story) {
    report_error(error_display, "Cannot open article file!", 0);
    list_destroy(lines, list_free_node);
    return 'q';
  }
  std::string text;
  if (!viewer_read_whole(story, &text))
    report_error(error_memory,
                 "cannot allocate memory for uncompressed article", 1);
  text = viewer_text_mode(text);

  // An article without a body (also the empty text a failed decoding leaves)
  // shows its headline alone, in a window sized to the headline.
  int line_count = viewer_wrap(viewer_article_body(text),
                               [&](std::string_view line) { store_line(lines, line); });
  std::string().swap(text);
  int longest = 0;
  for (void* l = list_last(lines); l; l = list_prev(l))
    longest = std::max(longest, int(std::strlen(static_cast<char*>(l))));
  // The window is wide enough for the headline too (as far as the screen
  // allows), so the headline never runs past the frame onto what the window
  // does not cover; an article without a body shows its headline alone.
  std::string headline = current_headline ? current_headline->headline : "";
  int headline_room = random ? 74 : 73;
  headline = fit_columns(headline, std::max(longest, headline_room));
  longest = std::max(longest, std::min(shown_width(headline), headline_room));

  int width = longest + 5;
  int left = random ? 1 : (80 - width) / 2;
  int top = random ? 1 : 2;
  int right = left + width;
  int bottom = std::min(line_count + 6, 23);
  DoorWindow* window =
      door_window_create(left, top, right, bottom, nullptr,
                         door_attribute(colour_grey, colour_black),
                         door_attribute(colour_grey, colour_black),
                         door_attribute(colour_grey, colour_black), 0);
  if (!window) report_error(error_window, "Cannot create Display window ", 0);

  door_set_colour(15, 0);
  door_set_cursor(top + 1, left + 3);
  door_printf("%s", headline.c_str());
  door_set_colour(7, 0);
  std::vector<const char*> in_order;
  in_order.reserve(size_t(line_count));
  for (void* l = list_last(lines); l; l = list_prev(l))
    in_order.push_back(static_cast<const char*>(l));
  const Page page{left, top, right, headline, in_order};
  char key;
  if (line_count <= page.first_page() + page.window_rows()) {
    show_first_page_and_scroll(page);
    key = door_get_key(1);
  } else {
    key = show_page_by_page(page);
  }
  if (window) door_window_remove(window);
  files_close(&story);  // the article text is gone with its stream
  list_destroy(lines, list_free_node);
  return int16_t(static_cast<signed char>(key));
}
