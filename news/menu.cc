// Title screens, main menu, random reading, shut-down and screen hooks.
#include "news/menu.h"

#include <cstdint>
#include <string>

#include "door/door.h"
#include "list/list.h"
#include "news/browser.h"
#include "news/error_report.h"
#include "news/files.h"
#include "news/index.h"
#include "news/instructions.h"
#include "news/plain_reader.h"
#include "news/retrieval.h"
#include "news/viewer.h"

FILE* data_file = nullptr;

namespace {

// How long the start-up waits for a refresh of the news under way.
constexpr int news_lock_wait_ms = 10'000;

unsigned char screen_save_buffer[door_screen_save_size];
uint8_t screen_saved = 0;

// The error windows name the file; the sysop also hears where it was
// looked for and why it would not open.
void note_news_failure() {
  std::string text = "cannot open the news: " + files_open_failure();
  door_sysop_note(text.c_str());
}

void random_reading() {
  if (record_count <= 0) {
    report_no_news();
    return;
  }
  if (plain_caller()) {
    plain_random_reading();
    return;
  }
  DoorWindow* help = door_window_create(
      57, 8, 74, 16, "Random Help", door_attribute(colour_cyan, colour_blue),
      door_attribute(colour_cyan, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue), 0);
  door_set_cursor(10, 61);
  door_printf("`bright red on blue`Any`white on blue` key to");
  door_set_cursor(12, 61);
  door_printf("`white on blue`continue!");
  door_set_cursor(14, 61);
  door_printf("`bright red on blue`Q`white on blue`uit");
  int16_t key;
  do {
    fetch_article(1);
    key = show_article(1);
  } while (key != 'q' && key != 'Q');
  if (help) door_window_remove(help);
}

// A caller without ANSI or AVATAR reads the choices as plain lines below the
// main screen; no window puts the main screen back afterwards, so it is sent
// again.
void plain_choice(char choice) {
  switch (choice) {
    case 'i': plain_instructions(); break;
    case 's': plain_browse_headlines(); break;
    case 'r': random_reading(); break;
    default: return;
  }
  door_display_string("\r\n");
  door_send_file("gazmain");
}

}  // namespace

void show_title_screens() {
  // What waits from before the door started (the line feed of the Enter
  // that chose the door) is no answer to the title.
  door_discard_input();
  door_send_file("gazette");
  print_at(colour_yellow, colour_black, 23, 34, "Hit any key", 0);
  door_get_key(1);
  // A plain caller's prompt stands where the title ended: it is taken back
  // and the main screen starts on a line of its own, whatever the terminal
  // does with the form feed at its start.
  if (plain_caller()) plain_take_back("Hit any key");
  door_send_file("gazmain");
  door_set_status_line(0);
  // The lock is held for the opening alone: the reports below wait for a
  // key, and a refresh must not wait for the caller.
  FILE* index = nullptr;
  {
    FilesNewsLock lock(news_lock_wait_ms);
    index = files_open("gazette.idx", "rb");
    if (!index) note_news_failure();
    data_file = files_open("gazette.dat", "rb");
    if (!data_file) note_news_failure();
  }
  index_load_stream(index);
  if (!data_file)
    report_error(error_file, "Cannot open data file Gazette.dat", 1);
}

void main_menu() {
  for (;;) {
    const char choice = door_get_answer("rsiq");
    if (choice == 'q') return;
    if (plain_caller()) {
      plain_choice(choice);
      continue;
    }
    switch (choice) {
      case 'i': show_instructions(); break;
      case 's': browse_headlines(); break;
      case 'r': random_reading(); break;
      default: break;
    }
  }
}

void shut_down() {
  if (headline_list) {
    list_destroy(headline_list, list_free_node);
    headline_list = nullptr;
    current_headline = nullptr;
  }
  files_close_all();
  data_file = nullptr;
  door_set_colour(colour_grey, colour_black);
  door_clear_screen();
  door_exit(door_exit_quit, 0);
}

void save_screen_hook() {
  screen_saved = uint8_t(door_save_screen(screen_save_buffer));
  if (door_control.chat_active) door_clear_screen();
}

void restore_screen_hook() {
  if (screen_saved) door_restore_screen(screen_save_buffer);
}
