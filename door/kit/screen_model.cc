// The local screen model: cell storage and the terminal-like cell operations
// the kit's output, windows and the local display-file interpreter share.
#include "door/kit/screen_model.h"

#include <algorithm>

namespace {

// Stores the screen row by row in one array, so (1, 1) is cell 0 and (25, 80) is cell 1999. That
// arithmetic checks nothing; the operations that index cells test or clip their coordinates first.
// Text enters through write, which places characters with put and calls scroll at the output
// area's last row, while scroll and clear blank cells through fill. Cursor, colour, area and
// pending wrap are shared state, and changes raise dirty, which nothing here lowers.
int index_of(int row, int column) {
  return (row - 1) * screen_columns + (column - 1);
}

}  // namespace

ScreenModel::ScreenModel() { cells.fill(blank_cell); }

Cell ScreenModel::at(int row, int column) const {
  if (!on_screen(row, column)) return blank_cell;
  return cells[index_of(row, column)];
}

void ScreenModel::put(int row, int column, Cell cell) {
  if (!on_screen(row, column)) return;
  cells[index_of(row, column)] = cell;
  dirty = true;
}

void ScreenModel::write(unsigned char character) {
  dirty = true;
  switch (character) {
    case '\r':
      cursor_column = 1;
      wrap_pending = false;
      return;
    case '\n':
      wrap_pending = false;
      // Also catches a cursor below the area: it scrolls and is pulled back to the last row.
      if (cursor_row >= area_bottom) {
        scroll(1, area_top, screen_columns, area_bottom, 1, attribute);
        cursor_row = area_bottom;
      } else {
        ++cursor_row;
      }
      return;
    case '\b':
      wrap_pending = false;
      if (cursor_column > 1) --cursor_column;
      return;
    case '\t':
      wrap_pending = false;
      // From column 3 this gives 2 / 8 * 8 + 9 = 9; from column 80 it gives 81, which is held at
      // 80.
      cursor_column = std::min(screen_columns, (cursor_column - 1) / 8 * 8 + 9);
      return;
    case '\a':
      return;
    default:
      break;
  }
  // The delayed wrap goes through the line feed case, so it scrolls at the area's bottom like any
  // other. The flag is cleared and the column reset first, since a line feed keeps the column.
  if (wrap_pending) {
    wrap_pending = false;
    cursor_column = 1;
    write('\n');
  }
  put(cursor_row, cursor_column, Cell{character, attribute});
  if (cursor_column >= screen_columns) {
    wrap_pending = true;
  } else {
    ++cursor_column;
  }
}

void ScreenModel::move_cursor(int row, int column) {
  cursor_row = std::clamp(row, area_top, area_bottom);
  cursor_column = std::clamp(column, 1, screen_columns);
  wrap_pending = false;
  dirty = true;
}

void ScreenModel::clear(unsigned char fill_attribute) {
  fill(1, area_top, screen_columns, area_bottom, Cell{' ', fill_attribute});
  move_cursor(area_top, 1);
}

void ScreenModel::clear_to_end_of_line() {
  // While a wrap is pending the cursor is still on column 80, so this blanks the character just
  // written there.
  fill(cursor_column, cursor_row, screen_columns, cursor_row,
       Cell{' ', attribute});
  wrap_pending = false;
}

void ScreenModel::scroll(int left, int top, int right, int bottom, int distance,
                         unsigned char fill_attribute) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, screen_columns);
  bottom = std::min(bottom, screen_rows);
  if (left > right || top > bottom || distance == 0) return;
  const int height = bottom - top + 1;
  const int lines = std::min(distance < 0 ? -distance : distance, height);
  const Cell blank{' ', fill_attribute};
  const int width = right - left + 1;
  if (distance > 0) {
    // Top row first, so each source row is read before it is overwritten: rows 2 to 5 by 1 copy 3,
    // 4, 5 onto 2, 3, 4. At full height nothing is copied.
    for (int row = top; row + lines <= bottom; ++row) {
      std::copy_n(&cells[index_of(row + lines, left)], width,
                  &cells[index_of(row, left)]);
    }
    fill(left, bottom - lines + 1, right, bottom, blank);
  } else {
    // Bottom row first, for the same reason in the other direction.
    for (int row = bottom; row - lines >= top; --row) {
      std::copy_n(&cells[index_of(row - lines, left)], width,
                  &cells[index_of(row, left)]);
    }
    fill(left, top, right, top + lines - 1, blank);
  }
  dirty = true;
}

void ScreenModel::fill(int left, int top, int right, int bottom, Cell cell) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, screen_columns);
  bottom = std::min(bottom, screen_rows);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      cells[index_of(row, column)] = cell;
    }
  }
  dirty = true;
}

void ScreenModel::insert_cell(Cell cell) {
  if (!on_screen(cursor_row, cursor_column)) return;
  Cell* row_start = &cells[index_of(cursor_row, 1)];
  // Copied from the right end because source and target overlap; at column 80 the range is empty.
  std::copy_backward(row_start + cursor_column - 1,
                     row_start + screen_columns - 1,
                     row_start + screen_columns);
  row_start[cursor_column - 1] = cell;
  dirty = true;
}

void ScreenModel::delete_cell() {
  if (!on_screen(cursor_row, cursor_column)) return;
  Cell* row_start = &cells[index_of(cursor_row, 1)];
  std::copy(row_start + cursor_column, row_start + screen_columns,
            row_start + cursor_column - 1);
  row_start[screen_columns - 1] = Cell{' ', attribute};
  dirty = true;
}

void ScreenModel::set_area(int top, int bottom) {
  area_top = std::clamp(top, 1, screen_rows);
  // Clamped against the new top, so the area keeps at least one row: (10, 5) becomes 10 to 10.
  area_bottom = std::clamp(bottom, area_top, screen_rows);
  // Pulls the cursor into the new area and cancels a pending wrap.
  move_cursor(cursor_row, cursor_column);
}
