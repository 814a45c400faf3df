// The local terminal interpreter: a small state machine over ESC [ sequences,
// AVATAR/0+ Ctrl-V commands and Ctrl-Y repeats.
#include "door/screen/local_terminal.h"

#include <algorithm>
#include <iterator>

#include "door/screen/terminal_output.h"

namespace {

// Plays a stream of display bytes onto a ScreenModel. feed passes each byte to the code for the
// current state: text_byte spots the start of a command, csi_byte gathers the parameters that
// csi_run and sgr act on, and avatar_command decides whether avatar_run can act at once or must
// wait for arguments. Plain and repeated characters both end in show. The state lives in the
// object, so a command may be split between two calls of feed, while the cursor and current colour
// live in the screen.
constexpr unsigned char esc = 0x1B;
constexpr unsigned char ctrl_v = 0x16;
constexpr unsigned char ctrl_y = 0x19;
constexpr unsigned char form_feed = 0x0C;
constexpr unsigned char bel = 0x07;

// Argument bytes of the AVATAR commands 1-14 (index = command).
constexpr int avatar_arg_count[15] = {
    -1,  // 0: not a command
    1,   // 1: set colour <attr>
    0,   // 2: flashing on
    0,   // 3: cursor up
    0,   // 4: cursor down
    0,   // 5: cursor left
    0,   // 6: cursor right
    0,   // 7: clear to end of line
    2,   // 8: position <row> <column>
    0,   // 9: insert mode on
    5,   // 10: scroll area up <lines> <top> <left> <bottom> <right>
    5,   // 11: scroll area down
    3,   // 12: clear area <attr> <rows> <columns>
    4,   // 13: fill area <attr> <char> <rows> <columns>
    0,   // 14: delete character
};
// Its length varies, so it has no entry in the table above and avatar_command tests for it before
// the lookup.
constexpr unsigned char avatar_repeat_pattern = 25;  // <length> <pattern> <n>

// The rectangle (clipped to the output area) starting at the cursor.
void fill_from_cursor(ScreenModel& screen, int rows, int columns, Cell cell) {
  if (rows <= 0 || columns <= 0) return;
  // The cursor's row is the first of |rows|, hence the - 1: 3 rows from row 5 end at row 7.
  const int bottom = std::min(screen.cursor_row + rows - 1, screen.area_bottom);
  screen.fill(screen.cursor_column, screen.cursor_row,
              screen.cursor_column + columns - 1, bottom, cell);
}

}  // namespace

void LocalTerminal::reset(ScreenModel& screen) {
  *this = LocalTerminal();
  screen.attribute = 0x07;
  // Saved after the object is replaced, which would otherwise overwrite it. ESC [ u without an
  // earlier ESC [ s then returns to where the cursor was at the reset.
  saved_row_ = screen.cursor_row;
  saved_column_ = screen.cursor_column;
}

void LocalTerminal::set_colour(ScreenModel& screen, unsigned attribute) {
  screen.attribute = static_cast<unsigned char>(attribute);
  colour_set_ = true;
}

void LocalTerminal::feed(std::span<const unsigned char> bytes,
                         ScreenModel& screen) {
  for (unsigned char byte : bytes) {
    switch (state_) {
      case State::text:
        text_byte(byte, screen);
        break;
      case State::escape:
        // A second ESC matches neither branch and leaves the state as it is, so ESC ESC [ still
        // opens a sequence.
        if (byte == '[') {
          state_ = State::csi;
          param_count_ = 0;
          param_started_ = false;
          private_ = false;
          sequence_length_ = 0;
          // Digits are added to what a slot already holds, and a parameter left empty must read as
          // 0, so old values have to go.
          std::fill(std::begin(params_), std::end(params_), 0);
        } else if (byte != esc) {
          // ESC and any other byte: a sequence this display does not show.
          state_ = State::text;
        }
        break;
      case State::csi:
        csi_byte(byte, screen);
        break;
      case State::avatar:
        avatar_command(byte, screen);
        break;
      case State::avatar_args:
        // Arguments are taken raw: 0x1B or 0x16 here is a number and starts no new command.
        args_[arg_count_++] = byte;
        if (arg_count_ == args_wanted_) {
          state_ = State::text;
          avatar_run(screen);
        }
        break;
      case State::pattern:
        // arg_count_ is 0 before the length, then the 1-based place of the next pattern byte, and
        // finally length + 1 when the count is due. The bytes 2, a, b, 3 show "ababab"; with
        // length 0 the next byte is already the count and nothing is shown.
        if (arg_count_ == 0) {
          // The pattern's length.
          pattern_length_ = byte;
          arg_count_ = 1;
        } else if (arg_count_ <= pattern_length_) {
          pattern_[arg_count_ - 1] = byte;
          ++arg_count_;
        } else {
          state_ = State::text;
          for (int n = 0; n < byte; ++n) {
            // Goes through show and not text_byte, so an ESC or Ctrl-V inside a pattern cannot
            // start a command.
            for (int i = 0; i < pattern_length_; ++i) show(pattern_[i], screen);
          }
        }
        break;
      case State::repeat_char:
        repeat_char_ = byte;
        state_ = State::repeat_count;
        break;
      case State::repeat_count:
        state_ = State::text;
        for (int n = 0; n < byte; ++n) show(repeat_char_, screen);
        break;
    }
  }
}

void LocalTerminal::text_byte(unsigned char byte, ScreenModel& screen) {
  switch (byte) {
    case esc:
      state_ = State::escape;
      return;
    case ctrl_v:
      state_ = State::avatar;
      return;
    case ctrl_y:
      state_ = State::repeat_char;
      return;
    default:
      show(byte, screen);
  }
}

// One byte as text: form feed and BEL act here, the screen model handles
// CR, LF, BS and TAB, everything else is a character.
void LocalTerminal::show(unsigned char byte, ScreenModel& screen) {
  if (byte == form_feed) {
    set_colour(screen, 0x07);
    screen.clear(0x07);
    return;
  }
  if (byte == bel) {
    ++bells_;
    return;
  }
  // Control bytes go on to the screen model even in insert mode, so CR and LF still move the
  // cursor.
  if (insert_ && byte >= 0x20) {
    screen.insert_cell(Cell{byte, screen.attribute});
    screen.move_cursor(screen.cursor_row, screen.cursor_column + 1);
    return;
  }
  screen.write(byte);
}

void LocalTerminal::csi_byte(unsigned char byte, ScreenModel& screen) {
  // The byte that passes the limit is dropped, and the ones after it are read as text.
  if (++sequence_length_ > max_sequence) {
    state_ = State::text;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (param_count_ == 0) param_count_ = 1;
    int& value = params_[param_count_ - 1];
    // Builds the number digit by digit, "12" as 1 and then 1 * 10 + 2; the cap keeps a long run of
    // digits from overflowing the int.
    value = std::min(value * 10 + (byte - '0'), 9999);
    param_started_ = true;
  } else if (byte == ';') {
    // A leading semicolon stands for an empty first parameter: ESC [ ; 5 H leaves 0 and 5, which
    // csi_run takes as row 1, column 5.
    if (param_count_ == 0) param_count_ = 1;
    // param_count_ stops at max_params, however many semicolons arrive.
    if (param_count_ < max_params) ++param_count_;
    param_started_ = false;
  } else if (byte >= 0x3C && byte <= 0x3F) {
    private_ = true;  // ? = < > : a private mode, not shown locally
  } else if (byte >= 0x20 && byte <= 0x2F) {
    // Intermediate bytes: nothing locally.
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::text;
    // A private sequence such as ESC [ ? 25 l is read to its end and then ignored, so none of it
    // appears as text.
    if (!private_) csi_run(byte, screen);
  } else {
    // A control or other byte breaks the sequence; it is shown as text.
    state_ = State::text;
    // The state must be text before this call, because an ESC here sets it to escape and begins a
    // new sequence.
    text_byte(byte, screen);
  }
}

void LocalTerminal::csi_run(unsigned char final, ScreenModel& screen) {
  const int first = param_count_ > 0 ? params_[0] : 0;
  // Moves treat a missing or zero parameter as 1. J and K use |first| itself, since 0 is a mode of
  // its own there.
  const int count = std::max(first, 1);
  const int row = screen.cursor_row;
  const int column = screen.cursor_column;
  switch (final) {
    case 'A':
      screen.move_cursor(row - count, column);
      break;
    case 'B':
      screen.move_cursor(row + count, column);
      break;
    case 'C':
      screen.move_cursor(row, column + count);
      break;
    case 'D':
      screen.move_cursor(row, column - count);
      break;
    case 'H':
    case 'f': {
      const int to_row = std::max(first, 1);
      const int to_column = param_count_ > 1 ? std::max(params_[1], 1) : 1;
      // Rows in the sequence count from the top of the output area, so row 1 is area_top.
      screen.move_cursor(screen.area_top + to_row - 1, to_column);
      break;
    }
    case 'J': {
      const Cell blank{' ', screen.attribute};
      if (first == 1) {
        screen.fill(1, screen.area_top, screen_columns, row - 1, blank);
        screen.fill(1, row, column, row, blank);
      } else if (first == 2) {
        screen.clear(screen.attribute);
      } else {
        screen.fill(column, row, screen_columns, row, blank);
        screen.fill(1, row + 1, screen_columns, screen.area_bottom, blank);
      }
      break;
    }
    case 'K': {
      const Cell blank{' ', screen.attribute};
      if (first == 1) {
        screen.fill(1, row, column, row, blank);
      } else if (first == 2) {
        screen.fill(1, row, screen_columns, row, blank);
      } else {
        screen.clear_to_end_of_line();
      }
      break;
    }
    case 'm':
      sgr(screen);
      break;
    case 's':
      // Kept as a screen row, not one counted from area_top, so 'u' can pass it back without the
      // offset that 'H' adds.
      saved_row_ = row;
      saved_column_ = column;
      break;
    case 'u':
      screen.move_cursor(saved_row_, saved_column_);
      break;
    default:
      // h and l (modes) and anything unknown: nothing on the local screen.
      break;
  }
}

void LocalTerminal::sgr(ScreenModel& screen) {
  unsigned a = screen.attribute;
  // ESC [ m has no parameters; counting one reads the cleared params_[0] and so resets the colour.
  const int count = std::max(param_count_, 1);
  for (int i = 0; i < count; ++i) {
    const int p = params_[i];
    if (p == 0) {
      a = 0x07;
    } else if (p == 1) {
      a |= 0x08;
    } else if (p == 2) {
      a &= ~0x08u;
    } else if (p == 4) {
      a = (a & 0xF8) | 0x01;  // underline shows as blue
    } else if (p == 5) {
      a |= 0x80;
    } else if (p == 7) {
      // Swaps the two halves of the byte, 0x1F becoming 0xF1, so the bright and flashing bits
      // trade places too.
      a = ((a & 0x0F) << 4) | ((a & 0xF0) >> 4);
    } else if (p == 8) {
      a = (a & 0xF8) | ((a >> 4) & 0x07);
    } else if (p >= 30 && p <= 37) {
      // Mask 0xF8 keeps the bright bit, so 1;33 stays bright; 0x8F below likewise keeps flashing
      // when the background changes.
      a = (a & 0xF8) | ansi_colour_map[p - 30];
    } else if (p >= 40 && p <= 47) {
      a = (a & 0x8F) | (ansi_colour_map[p - 40] << 4);
    }
  }
  set_colour(screen, a & 0xFF);
}

void LocalTerminal::avatar_command(unsigned char command, ScreenModel& screen) {
  state_ = State::text;
  // Any Ctrl-V command ends insert mode, and command 9 turns it on again in avatar_run. A Ctrl-Y
  // repeat does not pass through here, so its characters are still inserted.
  insert_ = false;
  command_ = command;
  arg_count_ = 0;
  if (command == avatar_repeat_pattern) {
    state_ = State::pattern;
    return;
  }
  // Also keeps the lookup below inside the table; command 0 and numbers above 14 other than 25 are
  // dropped without taking arguments.
  if (command == 0 || command >= std::size(avatar_arg_count)) return;
  args_wanted_ = avatar_arg_count[command];
  if (args_wanted_ > 0) {
    state_ = State::avatar_args;
  } else {
    // With no arguments to wait for, no later byte would trigger the command, so it runs now.
    avatar_run(screen);
  }
}

void LocalTerminal::avatar_run(ScreenModel& screen) {
  const int row = screen.cursor_row;
  const int column = screen.cursor_column;
  switch (command_) {
    case 1:
      set_colour(screen, args_[0]);
      break;
    case 2:
      set_colour(screen, screen.attribute | 0x80u);
      break;
    case 3:
      screen.move_cursor(row - 1, column);
      break;
    case 4:
      screen.move_cursor(row + 1, column);
      break;
    case 5:
      screen.move_cursor(row, column - 1);
      break;
    case 6:
      screen.move_cursor(row, column + 1);
      break;
    case 7:
      screen.clear_to_end_of_line();
      break;
    case 8:
      screen.move_cursor(screen.area_top + std::max<int>(args_[0], 1) - 1,
                         std::max<int>(args_[1], 1));
      break;
    case 9:
      insert_ = true;
      break;
    case 10:
    case 11: {
      const int bottom = std::min<int>(args_[3], screen.area_bottom);
      const int lines = args_[0] == 0 ? 1 : args_[0];
      // Nothing scrolls when the top row lies outside the area or below the clipped bottom. With
      // an area ending at row 23, arguments 2, 3, 1, 25, 80 scroll rows 3 to 23 by 2 lines.
      if (args_[1] >= screen.area_top && args_[1] <= bottom) {
        screen.scroll(args_[2], args_[1], args_[4], bottom,
                      command_ == 10 ? lines : -lines, screen.attribute);
      }
      break;
    }
    case 12:
      // The attribute stays in force after the fill, so text that follows is drawn in it.
      set_colour(screen, args_[0]);
      fill_from_cursor(screen, args_[1], args_[2], Cell{' ', args_[0]});
      break;
    case 13:
      set_colour(screen, args_[0]);
      fill_from_cursor(screen, args_[2], args_[3], Cell{args_[1], args_[0]});
      break;
    case 14:
      screen.delete_cell();
      break;
    default:
      break;
  }
}
