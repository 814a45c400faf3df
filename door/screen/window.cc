// Windows (frames drawn with cursor, colour and repeat commands, so AVATAR
// callers get repeats and area clears), their removal, region scrolling and
// whole-screen save and restore.
#include "door/screen/window.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "door/kit/kit.h"
#include "door/screen/charset.h"
#include "door/screen/control_bytes.h"

namespace {

// Draws framed windows, puts back what they covered, scrolls regions and saves or restores the
// output area, using the kit's screen model as the record of what the caller sees. The drawing
// operations start the kit before they take a TerminalWriter on its state, then collect bytes
// while the model changes in step, and send them at the end. Removal, scrolling and restoring
// share window_repaint, which compares the wanted cells with the model. That works only while
// model and caller agree, so bytes added with raw() need a matching local change.
TerminalWriter begin() {
  kit_start();
  kit_service(0);
  return TerminalWriter::for_kit();
}

// Bytes a terminal acts on instead of showing them; a cell never re-sends
// one (it goes out as a blank).
Cell sendable(Cell cell, Dialect dialect) {
  if (terminal_acts_on(cell.character, dialect)) cell.character = ' ';
  return cell;
}

// Measures a colour change by encoding it into a scratch string, so the price cannot differ from
// what is later sent. For ANSI, 0x17 to 0x1C costs 7 bytes, an unknown colour to 0x1C costs 12,
// and an unchanged colour nothing.
std::size_t colour_cost(Dialect dialect, int current, unsigned char to) {
  std::string bytes;
  terminal_attribute(dialect, current, to, bytes);
  return bytes.size();
}

// Sends the whole block without looking at the screen model, with one cursor move per row. It wins
// when nearly everything differs, since it spends nothing on jumps between changed cells.
void repaint_plain(TerminalWriter& out, const CellBlock& block) {
  for (int row = block.top; row <= block.bottom; ++row) {
    out.cursor(row, block.left);
    for (int column = block.left; column <= block.right; ++column) {
      const Cell cell = sendable(block.at(row, column), out.dialect());
      out.attribute(cell.attribute);
      out.character(cell.character);
    }
  }
}

// Sends only cells that differ from the model. The writer updates that model with each cell sent,
// so later comparisons see the new contents.
void repaint_changed(TerminalWriter& out, const CellBlock& block) {
  const Dialect dialect = out.dialect();
  ScreenModel& screen = out.screen();
  // Where the caller's cursor is, when we know it.
  bool known = false;
  // Position just after the last cell sent; meaningful only while known is true. The first changed
  // cell therefore gets an absolute move.
  int at_row = 0;
  int at_column = 0;
  for (int row = block.top; row <= block.bottom; ++row) {
    int column = block.left;
    while (column <= block.right) {
      const Cell want = sendable(block.at(row, column), dialect);
      if (screen.at(row, column) == want) {
        ++column;
        continue;
      }
      if (!(known && at_row == row && at_column == column)) {
        // Cheapest way there: an absolute move, a forward move (ANSI), or
        // sending the unchanged cells between again.
        std::string move;
        terminal_cursor(dialect, row, column, move);
        std::size_t best = move.size();
        enum { absolute, forward, resend, new_line } how = absolute;
        // CR LF to the next row (never where a line feed would scroll
        // either screen), then forward to the column.
        if (known && row == at_row + 1 && row <= screen.area_bottom &&
            (column == 1 || dialect == Dialect::ansi)) {
          // From the row above, CR LF to column 1 takes 2 bytes, where AVATAR's cursor command
          // takes 4 and ESC[12;1H takes 7. Other columns need the forward move, which only ANSI
          // has.
          std::string next = "\r\n";
          terminal_cursor_forward(column - 1, next);
          if (next.size() < best) {
            best = next.size();
            how = new_line;
          }
        }
        if (known && at_row == row && at_column < column) {
          if (dialect == Dialect::ansi) {
            std::string fwd;
            terminal_cursor_forward(column - at_column, fwd);
            if (fwd.size() < best) {
              best = fwd.size();
              how = forward;
            }
          }
          // Prices sending the gap again, colour changes included. These cells were skipped
          // because the screen already shows them, so rewriting them alters nothing visible.
          std::size_t cost = 0;
          int current = out.current_attribute();
          bool safe = true;
          for (int c = at_column; c < column && safe; ++c) {
            const Cell gap = block.at(row, c);
            // The gap is read raw, not through sendable, so a control character in it rules this
            // way out; the terminal would obey it instead of showing it.
            safe = !terminal_acts_on(gap.character, dialect);
            cost += colour_cost(dialect, current, gap.attribute) +
                    charset_sent_size(gap.character);
            current = gap.attribute;
          }
          cost += colour_cost(dialect, current, want.attribute);
          // The colour change to the wanted cell is paid after any other move too, so only the
          // extra counts here. The min stops the unsigned cost from wrapping below zero.
          cost -= std::min(cost, colour_cost(dialect, out.current_attribute(),
                                             want.attribute));
          // A tie goes to resending, unlike the other moves, which must be strictly shorter. One
          // gap cell in an unchanged colour can cost 1 byte against 3 for ESC[C.
          if (safe && cost <= best) how = resend;
        }
        if (how == absolute) {
          out.cursor(row, column);
        } else if (how == new_line) {
          out.text("\r\n");
          if (column > 1) out.cursor_forward(column - 1);
        } else if (how == forward) {
          out.cursor_forward(column - at_column);
        } else {
          for (int c = at_column; c < column; ++c) {
            const Cell gap = block.at(row, c);
            out.attribute(gap.attribute);
            out.character(gap.character);
          }
        }
      }
      int run = 1;
      if (dialect == Dialect::avatar) {
        // Counts equal wanted cells to the right, then the next loop drops those at the end that
        // the screen already shows. The first cell is known to differ, so the run never falls
        // below 1.
        while (column + run <= block.right &&
               sendable(block.at(row, column + run), dialect) == want) {
          ++run;
        }
        while (run > 1 && screen.at(row, column + run - 1) == want) --run;
      }
      out.attribute(want.attribute);
      // AVATAR's repeat command takes 3 bytes, so it first saves something at 4 cells. Shorter
      // runs fall back to one cell, and the outer loop looks at the rest again and skips any
      // already right.
      if (run >= 4) {
        out.repeat(want.character, run);
      } else {
        run = 1;
        out.character(want.character);
      }
      column += run;
      at_row = row;
      at_column = column;
      // After the last column the caller's terminal may or may not have
      // wrapped: place the cursor again before the next cell.
      known = column <= screen_columns;
    }
  }
}

// Bytes one plan would send, tried on copies of the screen and colour.
std::size_t priced(TerminalWriter& out, const CellBlock& block, bool plain) {
  ScreenModel screen = out.screen();
  int16_t current = out.current_attribute();
  TerminalWriter trial(screen, current, out.dialect());
  if (plain) {
    repaint_plain(trial, block);
  } else {
    repaint_changed(trial, block);
  }
  // Counts bytes as they go out in the caller's character set, which may be longer than the code
  // page 437 bytes. The trial writer is dropped without send(), so the caller gets nothing from
  // it.
  return charset_sent_size(trial.bytes());
}

// Checks of door_window_create; 0 when the window may be drawn, else the
// last_error value.
int window_check(int left, int top, int right, int bottom) {
  if (kit_dialect() == Dialect::ascii) return 2;
  // The smallest window is 3 by 3, which leaves one cell inside the frame. Rows are checked
  // against the whole screen here; door_window_create checks the output area itself.
  if (left < 1 || top < 1 || right > screen_columns || bottom > screen_rows ||
      right - left < 2 || bottom - top < 2) {
    return 3;
  }
  return 0;
}

void draw_frame(TerminalWriter& out, int left, int top, int right, int bottom,
                const char* title, unsigned char border,
                unsigned char title_colour, unsigned char inside) {
  const int inner = right - left - 1;
  std::string_view name = title ? std::string_view(title) : std::string_view();
  // Leaves space for a blank on each side of the title and at least one edge character beyond each
  // blank. In a very narrow window room is zero or negative and the title is dropped.
  const int room = inner - 4;
  if (static_cast<int>(name.size()) > room) {
    name = room > 0 ? name.substr(0, room) : std::string_view();
  }
  const int n = static_cast<int>(name.size());

  out.cursor(top, left);
  out.attribute(border);
  out.character(frame_char(FramePart::top_left));
  if (n == 0) {
    out.repeat(frame_char(FramePart::top), inner);
  } else {
    // An odd remainder goes to the right: with inner 19 and a 6-letter title, 5 edge characters
    // come before it and 19 - 5 - 6 - 2 = 6 after.
    const int pad = (inner - n - 2) / 2;
    out.repeat(frame_char(FramePart::top), pad);
    out.attribute(title_colour);
    out.character(' ');
    out.text(name);
    out.character(' ');
    out.attribute(border);
    out.repeat(frame_char(FramePart::top), inner - pad - n - 2);
  }
  out.character(frame_char(FramePart::top_right));

  if (out.dialect() == Dialect::avatar) {
    out.cursor(top + 1, left);
    out.character(frame_char(FramePart::left));
    // Drawing the left edge has already put the cursor on the first inside cell, where the area
    // clear must start. The clear makes the inside colour current, so the border colour has to be
    // set again before the right edge.
    out.avatar_clear_area(inside, bottom - top - 1, inner);
    out.attribute(border);
    out.cursor(top + 1, right);
    out.character(frame_char(FramePart::right));
    for (int row = top + 2; row <= bottom - 1; ++row) {
      out.cursor(row, left);
      out.character(frame_char(FramePart::left));
      out.cursor(row, right);
      out.character(frame_char(FramePart::right));
    }
  } else {
    for (int row = top + 1; row <= bottom - 1; ++row) {
      out.cursor(row, left);
      out.character(frame_char(FramePart::left));
      out.attribute(inside);
      // The blanks end just before the right edge, so no cursor move is needed there. Setting the
      // border colour again also serves the next row's left edge and the bottom line.
      out.repeat(' ', inner);
      out.attribute(border);
      out.character(frame_char(FramePart::right));
    }
  }

  out.cursor(bottom, left);
  out.character(frame_char(FramePart::bottom_left));
  out.repeat(frame_char(FramePart::bottom), inner);
  out.character(frame_char(FramePart::bottom_right));
}

// Puts the cursor and colour back to what they were before an operation.
void put_back(TerminalWriter& out, int row, int column, int16_t current,
              unsigned char local) {
  // Call this after the drawing and with values taken before it. A pending wrap forces a cursor
  // command even when row and column already match.
  const ScreenModel& screen = out.screen();
  if (screen.cursor_row != row || screen.cursor_column != column ||
      screen.wrap_pending) {
    out.cursor(row, column);
  }
  if (current >= 0) {
    out.attribute(current);
  } else {
    // The caller's colour was unknown before, so it becomes unknown again and the next colour
    // change goes out in full form.
    out.forget_attribute();
  }
  // Set separately because the local colour can differ from the caller's, as when the latter is
  // unknown.
  out.screen().attribute = local;
}

}  // namespace

void window_repaint(TerminalWriter& out, const CellBlock& block,
                    RepaintPlan plan) {
  if (out.dialect() == Dialect::ascii) return;
  if (plan == RepaintPlan::cheaper) {
    // Both plans are run in full on copies, and the chosen one is then run again on the real
    // writer. Equal prices go to the changed plan.
    plan = priced(out, block, true) < priced(out, block, false)
               ? RepaintPlan::plain
               : RepaintPlan::changed;
  }
  if (plan == RepaintPlan::plain) {
    repaint_plain(out, block);
  } else {
    repaint_changed(out, block);
  }
}

// Saves the cells under the frame, then draws it. All checks and the allocation come before
// drawing, so a failure returns null with last_error set and no part of a frame shown. The caller
// owns the result until door_window_remove takes it.
DoorWindow* door_window_create(int left, int top, int right, int bottom,
                               const char* title, uint8_t border_colour,
                               uint8_t title_colour, uint8_t inside_colour,
                               int /*reserved*/) {
  TerminalWriter out = begin();
  if (const int error = window_check(left, top, right, bottom)) {
    door_control.last_error = error;
    return nullptr;
  }
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  std::unique_ptr<DoorWindow> window;
  try {
    window = std::make_unique<DoorWindow>();
    window->cells.resize(static_cast<std::size_t>(width) * height);
  } catch (const std::bad_alloc&) {
    door_control.last_error = door_error_no_memory;
    return nullptr;
  }
  const ScreenModel& screen = kit.screen;
  if (!screen.in_area(top) || !screen.in_area(bottom)) {
    door_control.last_error = door_error_bad_parameter;
    return nullptr;
  }
  window->left = static_cast<uint8_t>(left);
  window->top = static_cast<uint8_t>(top);
  window->right = static_cast<uint8_t>(right);
  window->bottom = static_cast<uint8_t>(bottom);
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      // Cells are stored row by row without gaps: in a window 21 wide, the cell one row down and
      // two columns in has index 23. door_window_remove relies on this layout.
      window->cells[(row - top) * width + (column - left)] =
          screen.at(row, column);
    }
  }
  draw_frame(out, left, top, right, bottom, title, border_colour, title_colour,
             inside_colour);
  out.send();
  ++kit.open_windows;
  return window.release();
}

// Puts back the cells saved at creation, not what other output has since put beneath. Overlapping
// windows must therefore be removed in reverse order, or old contents reappear.
int door_window_remove(DoorWindow* block) {
  TerminalWriter out = begin();
  // Takes ownership at once, so the window is freed on every path, failures included, and the
  // pointer must not be used afterwards.
  const std::unique_ptr<DoorWindow> window(block);
  if (!window) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  if (kit.open_windows > 0) --kit.open_windows;
  int result = 1;
  if (out.dialect() == Dialect::ascii) {
    door_control.last_error = door_error_needs_ansi;
    result = 0;
  } else {
    const ScreenModel& screen = kit.screen;
    // Taken before the repaint, which moves the cursor and changes both colours.
    const int row = screen.cursor_row;
    const int column = screen.cursor_column;
    const int16_t current = kit.current_attribute;
    const unsigned char local = screen.attribute;
    const int width = window->right - window->left + 1;
    // Only rows inside the local output area can be put back (a status line
    // shown since the window opened covers rows 24-25).
    const int top = std::max<int>(window->top, screen.area_top);
    const int bottom = std::min<int>(window->bottom, screen.area_bottom);
    // A window partly outside the area still has its remaining rows put back, but the call reports
    // failure.
    if (top != window->top || bottom != window->bottom) {
      door_control.last_error = door_error_bad_parameter;
      result = 0;
    }
    if (top <= bottom) {
      // The data pointer skips the rows cut off at the top: with one row cut and a width of 21, it
      // starts at cell 21.
      const CellBlock block{window->left, top, window->right, bottom,
                            window->cells.data() + (top - window->top) * width};
      window_repaint(out, block, RepaintPlan::cheaper);
      put_back(out, row, column, current, local);
      out.send();
    }
  }
  return result;
}

// Moves a region's contents up for a positive distance and down for a negative one. AVATAR has a
// command for it; for ANSI the moved lines are repainted from the local model and the freed lines
// blanked, unless bit 0 of flags is set.
int door_scroll(int left, int top, int right, int bottom, int distance,
                unsigned flags) {
  TerminalWriter out = begin();
  ScreenModel& screen = kit.screen;
  if (left < 1 || right > screen_columns || left > right || top > bottom ||
      !screen.in_area(top) || !screen.in_area(bottom)) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  if (out.dialect() == Dialect::ascii) {
    door_control.last_error = door_error_needs_ansi;
    return 0;
  }
  if (distance == 0) return 1;
  const int height = bottom - top + 1;
  const bool up = distance > 0;
  // A distance beyond the height counts as the height; then no line survives and the whole region
  // is new.
  const int lines = std::min(up ? distance : -distance, height);

  if (out.dialect() == Dialect::avatar) {
    std::string command;
    terminal_avatar_scroll(up, lines, top, left, bottom, right, command);
    out.raw(command);
    // raw() reaches only the caller, so the model must be scrolled here by the same amount.
    screen.scroll(left, top, right, bottom, up ? lines : -lines,
                  screen.attribute);
    out.send();
    return 1;
  }

  const int row = screen.cursor_row;
  const int column = screen.cursor_column;
  const int16_t current = kit.current_attribute;
  const unsigned char local = screen.attribute;
  const int width = right - left + 1;
  // The moved lines, as they must read afterwards.
  const int moved_top = up ? top : top + lines;
  // For rows 5 to 14 moved up by 3, rows 5 to 11 are repainted from rows 8 to 14, and rows 12 to
  // 14 are new.
  const int moved_bottom = up ? bottom - lines : bottom;
  if (moved_top <= moved_bottom) {
    std::vector<Cell> moved;
    moved.reserve(static_cast<std::size_t>(width) *
                  (moved_bottom - moved_top + 1));
    // Copied out first because source and target rows overlap and the repaint overwrites the model
    // as it goes.
    for (int r = moved_top; r <= moved_bottom; ++r) {
      const int from = up ? r + lines : r - lines;
      for (int c = left; c <= right; ++c) moved.push_back(screen.at(from, c));
    }
    window_repaint(
        out, CellBlock{left, moved_top, right, moved_bottom, moved.data()},
        RepaintPlan::cheaper);
  }
  // Must come before the blanking, so the new lines take the colour in effect before the call and
  // not the last one repainted.
  put_back(out, row, column, current, local);
  if (!(flags & 1)) {
    const int first_new = up ? bottom - lines + 1 : top;
    for (int r = first_new; r < first_new + lines; ++r) {
      out.cursor(r, left);
      // At the right edge a short clear command does the work of width blanks; elsewhere it would
      // erase cells outside the region.
      if (right == screen_columns) {
        out.clear_to_end_of_line();
      } else {
        out.repeat(' ', width);
      }
    }
    put_back(out, row, column, current, local);
  }
  out.send();
  return 1;
}

// Writes a 4-byte header (cursor column, cursor row, colour, row count), then character and colour
// of each cell. The buffer must hold it all: 23 rows of 80 columns need 4 + 23 * 80 * 2 = 3684
// bytes.
int door_save_screen(void* buffer) {
  kit_start();
  kit_service(0);
  const ScreenModel& screen = kit.screen;
  if (!buffer) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  auto* block = static_cast<unsigned char*>(buffer);
  const int rows = screen.area_height();
  block[0] = static_cast<unsigned char>(screen.cursor_column);
  // Stored relative to the top of the area, counted from 1, so it still fits if the area starts
  // elsewhere on restore.
  block[1] =
      static_cast<unsigned char>(screen.cursor_row - screen.area_top + 1);
  block[2] = screen.attribute;
  block[3] = static_cast<unsigned char>(rows);
  unsigned char* cell = block + 4;
  for (int r = screen.area_top; r <= screen.area_bottom; ++r) {
    for (int c = 1; c <= screen_columns; ++c) {
      const Cell saved = screen.at(r, c);
      *cell++ = saved.character;
      *cell++ = saved.attribute;
    }
  }
  return 1;
}

int door_restore_screen(const void* buffer) {
  TerminalWriter out = begin();
  ScreenModel& screen = kit.screen;
  const auto* block = static_cast<const unsigned char*>(buffer);
  // The row count decides how much of the buffer is read, so a count larger than the screen is
  // refused.
  if (!block || block[3] > screen_rows) {
    door_control.last_error = door_error_bad_parameter;
    return 0;
  }
  const int saved_rows = block[3];
  const int area_rows = screen.area_height();
  // When the saved screen is taller than the area, its top rows are dropped. With 25 saved and 23
  // available, 2 are skipped and a cursor on row 25 lands on 23, while one on row 1 is clamped to
  // 1.
  const int skipped = std::max(0, saved_rows - area_rows);
  const int rows = saved_rows - skipped;
  const int cursor_column = std::clamp<int>(block[0], 1, screen_columns);
  const int cursor_row =
      std::clamp<int>(block[1] - skipped, 1, std::max(rows, 1));
  const unsigned char colour = block[2];
  std::vector<Cell> cells(static_cast<std::size_t>(rows) * screen_columns);
  const unsigned char* from = block + 4 + skipped * screen_columns * 2;
  for (Cell& cell : cells) {
    cell.character = *from++;
    cell.attribute = *from++;
  }

  // Clear in a colour both screens know.
  if (out.dialect() != Dialect::ascii && out.current_attribute() < 0) {
    out.attribute(screen.attribute);
  }
  out.clear_screen(door_control.rip != 0);
  const int top = screen.area_top;
  if (out.dialect() == Dialect::ascii) {
    std::string text;
    // Plain ASCII has no cursor movement, so the text is sent only as far as the saved cursor,
    // which leaves the caller's cursor in the right place.
    for (int r = 0; r < rows && r < cursor_row; ++r) {
      const Cell* line = &cells[r * screen_columns];
      int length = screen_columns;
      if (r + 1 == cursor_row) {
        length = cursor_column - 1;
      } else {
        while (length > 0 && line[length - 1].character == ' ') --length;
      }
      for (int c = 0; c < length; ++c) {
        text += static_cast<char>(sendable(line[c], Dialect::ascii).character);
      }
      // A full-width line gets no line end, since the terminal's own wrap at the last column
      // already leads to the next row.
      if (r + 1 < cursor_row && length < screen_columns) text += "\n\r";
    }
    out.raw(text);
    // The local screen gets all the rows, including those below the cursor that the caller was not
    // sent.
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < screen_columns; ++c) {
        screen.put(top + r, c + 1, cells[r * screen_columns + c]);
      }
    }
    screen.move_cursor(top + cursor_row - 1, cursor_column);
    screen.attribute = colour;
  } else {
    if (rows > 0) {
      // The model was just cleared along with the caller's screen, so the changed plan can skip
      // cells that match the cleared background.
      window_repaint(
          out, CellBlock{1, top, screen_columns, top + rows - 1, cells.data()},
          RepaintPlan::cheaper);
    }
    out.cursor(top + cursor_row - 1, cursor_column);
    out.attribute(colour);
  }
  out.send();
  return 1;
}
