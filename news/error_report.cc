// The error window, the no-news notice and print_at.
#include "news/error_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/door.h"
#include "list/list.h"
#include "news/files.h"
#include "news/index.h"
#include "os/fd.h"

// Shows failures to the caller and ends the door after the fatal ones. Both error entry points run
// through report, which logs, opens the window, waits for a key, and then either returns or
// releases the headline list and the open files before it exits. They differ in the exit code:
// report_error uses the title index, the working-file path a fixed value. The no-news notice and
// print_at stand apart from that path.
const char error_titles[error_title_count][80] = {
    "All OK",
    "Memory allocation error",
    "File error",
    "Error in decompress",
    "Article Display Error",
    "Open window error",
    "Undefined error",
};

namespace {

void report(int16_t title_index, const char* message, int16_t fatal,
            int exit_code) {
  if (title_index < 0 || title_index >= error_title_count)
    title_index = error_undefined;
  door_log("error window: %s: %s", error_titles[title_index],
           message ? message : "");
  // Rows 5 to 7 across the screen: frame and title bright white on red,
  // the message line black on grey.
  DoorWindow* window =
      door_window_create(1, 5, 80, 7, error_titles[title_index],
                         door_attribute(colour_bright_white, colour_red),
                         door_attribute(colour_bright_white, colour_red),
                         door_attribute(colour_bright_white, colour_grey), 0);
  if (window) {
    // Centres the message: 34 characters start at column (80 - 34) / 2 = 23.
    int column = (80 - int(std::strlen(message))) / 2;
    door_set_colour(colour_black, colour_grey);
    // Two line feeds from row 4 bring the message onto row 6.
    door_set_cursor(4, column);
    door_printf("\n\n%s\n\n", message);
    door_get_key(1);
    door_window_remove(window);
  }
  if (!fatal) return;
  // The list is still null when the failure comes before the index is loaded. current_headline
  // points at a node of this list, so it must be cleared along with it.
  if (headline_list) {
    list_destroy(headline_list, list_free_node);
    headline_list = nullptr;
    current_headline = nullptr;
  }
  files_close_all();
  door_exit(exit_code, 0);
  std::exit(exit_code);  // door_exit does not come back once the kit runs
}

}  // namespace

void report_error(int16_t title_index, const char* message, int16_t fatal) {
  // Clamped here as well as in report, because the index is also the exit code: 9 ends the door
  // with 6.
  if (title_index < 0 || title_index >= error_title_count)
    title_index = error_undefined;
  report(title_index, message, fatal, title_index);
}

void report_working_file_error(const char* message, const char* what) {
  // errno is read before the directory lookup and the logging, either of which may overwrite it.
  std::string note = std::string(what) + ": " +
                     (errno ? std::strerror(errno) : "Unknown error");
  note += " (in " + os_current_directory() + ")";
  door_sysop_failure(note.c_str());
  report(error_file, message, 1, error_exit_working_file);
  // report is not declared noreturn, so this exit keeps the promise made in the header.
  std::exit(error_exit_working_file);
}

void print_at(int16_t fore, int16_t back, int16_t row, int16_t col,
              const char* text, int16_t clear_to_eol) {
  if (row != 0 && col != 0) door_set_cursor(row, col);
  door_set_colour(fore, back);
  if (clear_to_eol) door_clear_to_end_of_line();
  if (text) door_display_string(text);
}

void report_no_news() {
  DoorWindow* window = door_window_create(
      24, 9, 57, 13, "Gazette", door_attribute(colour_cyan, colour_blue),
      door_attribute(colour_bright_red, colour_blue),
      door_attribute(colour_bright_cyan, colour_blue), 0);
  if (!window) {
    door_display_string("\r\nThere is no news to read.  Hit any key\r\n");
    door_get_key(1);
    return;
  }
  door_set_colour(colour_bright_cyan, colour_blue);
  door_set_cursor(10, 29);
  door_display_string("There is no news to read.");
  door_set_cursor(12, 35);
  door_display_string("Hit any key");
  door_get_key(1);
  door_window_remove(window);
}
