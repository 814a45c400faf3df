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

bool is_blank(char c) {
  return c == ' ' || c == '\n' || c == '\x03' || c == '\x04';
}

// The next word of |body| from |*at| on, the blanks before it skipped; ""
// at the end. |*at| moves past the word.
std::string_view next_word(std::string_view body, size_t* at) {
  size_t i = *at;
  while (i < body.size() && is_blank(body[i])) ++i;
  size_t j = i;
  while (j < body.size() && !is_blank(body[j])) ++j;
  *at = j;
  return body.substr(i, j - i);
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
  for (std::string_view word; !(word = next_word(body, &at)).empty();) {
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
  for (std::string_view word; !(word = next_word(body, &at)).empty();) {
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
  int row = top + 3;
  bool paged = false;
  for (void* l = list_last(lines); l; l = list_prev(l)) {
    const char* line = static_cast<const char*>(l);
    if (paged) {
      door_set_colour(7, 0);
      door_set_cursor(22, left + 3);
      door_printf("%s", line);
      door_scroll(left + 1, top + 1, right - 1, 22, 1, 0);
      continue;
    }
    door_set_cursor(row, left + 3);
    ++row;
    door_printf("%s", line);
    if (row == 22) {
      print_at(0, 3, 22, left + 1, " Hit any key ", 0);
      door_get_key(1);
      print_at(7, 0, 22, left + 1, "             ", 0);
      paged = true;
    }
  }
  char key = door_get_key(1);
  if (window) door_window_remove(window);
  files_close(&story);  // the article text is gone with its stream
  list_destroy(lines, list_free_node);
  return int16_t(static_cast<signed char>(key));
}
