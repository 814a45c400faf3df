// STUB: replaced by the screen model.
#include "door/screen_model.h"

// Fills the cells with blanks once; after that reads give blank_cell for any position, and writes,
// moves, clears and scrolls change nothing.
ScreenModel::ScreenModel() { cells.fill(blank_cell); }
Cell ScreenModel::at(int, int) const { return blank_cell; }
void ScreenModel::put(int, int, Cell) {}
void ScreenModel::write(unsigned char) {}
void ScreenModel::move_cursor(int, int) {}
void ScreenModel::clear(unsigned char) {}
void ScreenModel::clear_to_end_of_line() {}
void ScreenModel::scroll(int, int, int, int, int, unsigned char) {}
