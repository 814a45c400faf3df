// The headline browser.
#include "news/browser.h"

#include <array>
#include <cstdint>

#include "door/door.h"
#include "list/list.h"
#include "news/error_report.h"
#include "news/index.h"
#include "news/retrieval.h"
#include "news/shown_text.h"
#include "news/viewer.h"

namespace {

constexpr int top_row = 2;      // the list area: rows 2 to 22,
constexpr int bottom_row = 22;  // columns 2 to 50
constexpr int page_rows = bottom_row - top_row + 1;

enum class Action { open, line_down, line_up, page_down, page_up, quit };

struct KeyBinding {
  uint8_t key_code;
  Action action;
};

// The browser looks at key codes alone, so a plain letter whose code equals
// an extended key's acts as that key ("P" is Down, "Q" is PgDn).
constexpr std::array<KeyBinding, 12> key_table{{
    {key_code::enter, Action::open},
    {key_code::down, Action::line_down},  // also Ctrl-X, "P"
    {'d', Action::line_down},
    {key_code::up, Action::line_up},  // also Ctrl-E, "H"
    {'u', Action::line_up},
    {key_code::page_down, Action::page_down},  // also "Q"
    {key_code::end, Action::page_down},        // also "O"
    {key_code::right, Action::page_down},      // also Ctrl-D, "M"
    {key_code::page_up, Action::page_up},      // also "I"
    {key_code::home, Action::page_up},         // also "G"
    {key_code::ctrl_u, Action::page_up},
    {'q', Action::quit},
}};

struct HelpText {
  int row;
  int column;
  const char* text;
};

constexpr std::array<HelpText, 6> help_texts{{
    {9, 57, "`grey on blue`Arrow keys, D & U"},
    {10, 57, "move line by line"},
    {12, 57, "Pgup, Pgdn, Home"},
    {13, 57, "End, Ctrl-U and"},
    {14, 57, "Ctrl-D for pages"},
    {16, 60, "`bright red on blue`Q`grey on blue` to quit"},  // over the frame
}};

struct Browser {
  int marker_row = top_row;
};

IndexRecord* headline_at(void* element) {
  return static_cast<IndexRecord*>(element);
}

// A headline fills columns 4 to 50 at most: a longer one would run over the
// frame and past the window, where removing the window cannot restore what
// it covered (and a full 80 characters would wrap onto the next row).
constexpr int headline_columns = 47;

void write_headline(int row, const IndexRecord* headline) {
  door_set_cursor(row, 4);
  door_printf("%s", fit_columns(headline->headline, headline_columns).c_str());
}

void erase_marker(const Browser& b) {
  print_at(colour_grey, colour_blue, b.marker_row, 2, "  ", 0);
}
void write_marker(const Browser& b) {
  print_at(colour_bright_white, colour_blue, b.marker_row, 2, "->", 0);
}

bool at_last() { return current_headline == list_last(headline_list); }
bool at_first() { return current_headline == list_first(headline_list); }

void line_down(Browser& b) {
  door_set_colour(colour_grey, colour_blue);
  if (at_last()) return;
  if (b.marker_row < bottom_row) {
    erase_marker(b);
    ++b.marker_row;
    write_marker(b);
    current_headline = headline_at(list_next(current_headline));
    return;
  }
  current_headline = headline_at(list_next(current_headline));
  erase_marker(b);
  door_scroll(2, top_row, 50, bottom_row, 1, 0);
  write_headline(bottom_row, current_headline);
  write_marker(b);
}

void line_up(Browser& b) {
  door_set_colour(colour_grey, colour_blue);
  if (b.marker_row > top_row) {
    erase_marker(b);
    --b.marker_row;
    write_marker(b);
    current_headline = headline_at(list_prev(current_headline));
    return;
  }
  if (at_first()) return;
  current_headline = headline_at(list_prev(current_headline));
  erase_marker(b);
  door_scroll(2, top_row, 50, bottom_row, -1, 0);
  write_headline(top_row, current_headline);
  write_marker(b);
}

// Rewrites the list area from |top| on; returns the last row written and
// leaves the headline shown there in |*last|.
int page_fill(IndexRecord* top, IndexRecord** last) {
  int row = top_row;
  IndexRecord* h = top;
  for (;;) {
    print_at(colour_grey, colour_blue, row, 2,
             "                                                 ", 0);
    write_headline(row, h);
    *last = h;
    void* next = list_next(h);
    if (row == bottom_row || !next) return row;
    h = headline_at(next);
    ++row;
  }
}

void page_down(Browser& b) {
  if (at_last()) return;
  void* top = current_headline;
  for (int i = 0; i < bottom_row + 1 - b.marker_row; ++i) {
    void* next = list_next(top);
    if (!next) break;
    top = next;
  }
  IndexRecord* last = nullptr;
  int end_row = page_fill(headline_at(top), &last);
  if (end_row < bottom_row) {
    // The whole width of the list area, columns 2 to 50: a long headline
    // that stood below the fill leaves no tail.
    door_set_colour(colour_blue, colour_blue);
    for (int row = end_row + 1; row <= bottom_row; ++row) {
      door_set_cursor(row, 2);
      door_printf("%s", "                                                 ");
    }
    door_set_colour(colour_grey, colour_blue);
  }
  b.marker_row = end_row;
  current_headline = last;
  write_marker(b);
}

void page_up(Browser& b) {
  if (at_first()) return;
  void* top = current_headline;
  for (int i = 0; i < page_rows; ++i) {
    void* prev = list_prev(top);
    if (!prev) break;
    top = prev;
  }
  IndexRecord* last = nullptr;
  page_fill(headline_at(top), &last);
  b.marker_row = top_row;
  current_headline = headline_at(top);
  write_marker(b);
}

}  // namespace

void browse_headlines() {
  DoorWindow* help = door_window_create(
      55, 8, 76, 16, "Movement Keys", door_attribute(colour_cyan, colour_blue),
      door_attribute(colour_bright_red, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue), 0);
  if (!help) {
    report_error(error_window,
                 "Cannot create help window.  You're on your own!", 0);
  } else {
    for (const HelpText& h : help_texts) {
      door_set_cursor(h.row, h.column);
      door_printf("%s", h.text);
    }
  }
  DoorWindow* list = door_window_create(
      1, 1, 51, 23, "Headlines", door_attribute(colour_grey, colour_blue),
      door_attribute(colour_grey, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue), 0);
  if (!list) {
    if (help) door_window_remove(help);
    print_at(colour_grey, colour_red, 2, 1,
             "  Error creating Window.  Hit any key  ", 0);
    door_get_key(1);
    return;
  }
  door_set_colour(colour_grey, colour_blue);
  int row = top_row;
  for (void* h = list_first(headline_list); h && row <= bottom_row;
       h = list_next(h))
    write_headline(row++, headline_at(h));

  Browser b;
  current_headline = headline_at(list_first(headline_list));
  write_marker(b);
  for (;;) {
    InputEvent event;
    if (!door_get_input(&event, 0xFFFFFFFF, 0)) continue;
    const KeyBinding* binding = nullptr;
    for (const KeyBinding& k : key_table)
      if (k.key_code == event.key_code) binding = &k;
    if (!binding) continue;
    switch (binding->action) {
      case Action::open:
        if (!current_headline) {
          report_no_news();
          break;
        }
        fetch_article(0);
        show_article(0);
        break;
      case Action::line_down: line_down(b); break;
      case Action::line_up: line_up(b); break;
      case Action::page_down: page_down(b); break;
      case Action::page_up: page_up(b); break;
      case Action::quit:
        door_window_remove(list);
        if (help) door_window_remove(help);
        return;
    }
  }
}
