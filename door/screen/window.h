// Framed windows, their blocks of saved cells, region scrolling and whole-
// screen save and restore, on the caller's terminal and the local screen at
// once. The repaint planner here sends a block of cells in few bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "door/kit/screen_model.h"
#include "door/screen/terminal_output.h"

// What a window covered: its rectangle and the cells beneath it, row by row.
struct DoorWindow {
  uint8_t left;
  uint8_t top;
  uint8_t right;
  uint8_t bottom;
  std::vector<Cell> cells;
};

// A rectangle of cells to put on the screen, row by row.
struct CellBlock {
  int left;
  int top;
  int right;
  int bottom;
  const Cell* cells;
  Cell at(int row, int column) const {
    return cells[(row - top) * (right - left + 1) + (column - left)];
  }
};

// How a block of cells is re-sent to the caller.
enum class RepaintPlan {
  changed,  // only cells that differ from the screen now, with cheap cursor
            // moves, minimal colour changes and AVATAR repeats for runs
  plain,    // cursor to each row's start, then every cell
  cheaper,  // whichever of the two sends fewer bytes
};

// Puts |block| on both screens through |out|. The cursor and colour are left
// wherever the last cell put them. Cells holding control bytes that a
// terminal would act on are sent (and kept) as blanks.
void window_repaint(TerminalWriter& out, const CellBlock& block,
                    RepaintPlan plan);
