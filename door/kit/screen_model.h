// The local screen as the kit keeps it: 80 x 25 cells of (character,
// attribute), the cursor, the current local colour and the output area. Pure
// storage and cell operations; no I/O. Any coordinate is safe: writes outside
// the screen are dropped and reads there return a blank cell.
#pragma once

#include <array>
#include <cstdint>

struct Cell {
  unsigned char character;
  unsigned char attribute;
  bool operator==(const Cell&) const = default;
};

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr Cell blank_cell{' ', 0x07};

struct ScreenModel {
  std::array<Cell, screen_columns * screen_rows> cells;
  int cursor_row = 1;  // 1-based
  int cursor_column = 1;
  unsigned char attribute = 0x07;  // colour of the next character written
  int area_top = 1;                // output area (rows 24-25 hold the
  int area_bottom = 25;            // status line while it is shown)
  bool dirty = true;               // changed since the console last drew it
  // A character was just written into column 80: the cursor stays there and
  // the next printable character first moves to the next line (as VT and
  // BBS terminals do), so a character in the bottom-right cell never scrolls.
  bool wrap_pending = false;

  ScreenModel();

  Cell at(int row, int column) const;
  void put(int row, int column, Cell cell);

  // Writes one character at the cursor as a terminal would: CR, LF, BS, TAB
  // (next multiple of 8) and BEL act; other bytes are shown. Wraps at column
  // 80 and scrolls the output area when the cursor passes its last row.
  void write(unsigned char character);

  // Cursor to (row, column), kept inside the output area and the 80 columns.
  void move_cursor(int row, int column);

  // Blanks (in |attribute|) every cell of the output area; cursor home.
  void clear(unsigned char attribute);

  // Blanks from the cursor to column 80 in the current attribute.
  void clear_to_end_of_line();

  // Moves the rectangle's contents up (|distance| > 0) or down; new lines are
  // blank in |fill|. The distance is limited to the rectangle's height.
  void scroll(int left, int top, int right, int bottom, int distance,
              unsigned char fill);

  // Sets every cell of the rectangle (clipped to the screen) to |cell|.
  void fill(int left, int top, int right, int bottom, Cell cell);

  // Shifts the cursor's row right of the cursor by one and puts |cell| at
  // the cursor (the last column falls off); cursor unchanged.
  void insert_cell(Cell cell);
  // Removes the cell at the cursor, shifting the rest of the row left; the
  // last column becomes blank in the current attribute.
  void delete_cell();

  // Makes rows |top|..|bottom| the output area and moves the cursor into it.
  void set_area(int top, int bottom);
  int area_height() const { return area_bottom - area_top + 1; }

  // True when (row, column) lies on the 80 x 25 screen / in the output area.
  static bool on_screen(int row, int column) {
    return row >= 1 && row <= screen_rows && column >= 1 &&
           column <= screen_columns;
  }
  bool in_area(int row) const { return row >= area_top && row <= area_bottom; }
};
