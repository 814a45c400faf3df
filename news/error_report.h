// The reader's one error window (a red bar across the screen under a numbered
// title), the notice shown when there is no news, and positioned, coloured
// output of plain text.
#pragma once

#include <cstdint>

// Titles of the error classes; the index is also the exit code of a fatal
// report. Each entry is NUL-padded to 80 bytes.
enum ErrorTitle : int16_t {
  error_all_ok = 0,      // "All OK"
  error_memory = 1,      // "Memory allocation error"
  error_file = 2,        // "File error"
  error_decompress = 3,  // "Error in decompress"
  error_display = 4,     // "Article Display Error"
  error_window = 5,      // "Open window error"
  error_undefined = 6,   // "Undefined error"
};
constexpr int error_title_count = 7;
extern const char error_titles[error_title_count][80];

// Shows |message| (one line, under 80 characters, shown as it is: a "%" stays
// a "%") in the error window under error_titles[|title_index|] and waits for
// a key. When |fatal| is 0 it then returns; when 1 it releases the headline
// list, closes every open file and ends the door with |title_index| as its
// exit code. When the window cannot be opened (a plain-ASCII caller) nothing
// is shown and no key is awaited.
void report_error(int16_t title_index, const char* message, int16_t fatal);

// The exit code of every working-file failure (gazette.bin, story.txt: made,
// written or read back), whatever window the caller saw: the same as the
// read error's end, so the BBS never logs a full disk as missing news.
constexpr int error_exit_working_file = 255;

// A working file failed: |what| says which file, which step and the system's
// reason (errno is read for it here: call at once) for the sysop, on
// standard error and in -LOG; the caller gets |message| in the error window
// under "File error", and the door ends with error_exit_working_file.
[[noreturn]] void report_working_file_error(const char* message,
                                            const char* what);

// Moves the cursor to (|row|, |col|) unless either is 0, sets the colour
// |fore| on |back|, blanks the rest of the line when |clear_to_eol|, and
// writes |text| (may be null) unchanged: no colour descriptions, no format.
void print_at(int16_t fore, int16_t back, int16_t row, int16_t col,
              const char* text, int16_t clear_to_eol);

// Tells the caller that there is no news to read (an empty index) and waits
// for a key. A caller without windows gets the line as plain text.
void report_no_news();
