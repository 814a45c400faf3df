// Bytes for the caller's terminal: colour, cursor, clearing and repeats in
// ANSI, AVATAR/0+ or plain ASCII, and TerminalWriter, the one place where an
// output operation appends those bytes and makes the same change on the local
// screen model. Pure: the door_* operations hand the bytes to charset_send.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "door/kit/kit.h"
#include "door/kit/screen_model.h"

// PC colour number to ANSI colour number (and back: the map is its own
// inverse).
constexpr unsigned char ansi_colour_map[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Code page 437 frame characters of a window, indexed by FramePart.
enum class FramePart {
  top_left,
  top,
  top_right,
  left,
  right,
  bottom_left,
  bottom,
  bottom_right
};
constexpr unsigned char frame_characters[8] = {
    0xDA,  // top-left corner
    0xC4,  // top edge
    0xBF,  // top-right corner
    0xB3,  // left edge
    0xB3,  // right edge
    0xC0,  // bottom-left corner
    0xC4,  // bottom edge
    0xD9,  // bottom-right corner
};
inline unsigned char frame_char(FramePart part) {
  return frame_characters[static_cast<int>(part)];
}

// ---- Encoders: append one command's bytes to |out| -------------------------

// Colour change from |current| (-1 unknown) to |attribute|: the shortest SGR
// for ANSI (full form when the colour is unknown or bright/flashing must go
// off), 0x16 0x01 a for AVATAR, nothing for ASCII or an unchanged colour.
void terminal_attribute(Dialect dialect, int current, unsigned char attribute,
                        std::string& out);
// Cursor to (|row|, |column|): ESC[r;cH or 0x16 0x08 r c; nothing for ASCII.
void terminal_cursor(Dialect dialect, int row, int column, std::string& out);
// ANSI cursor forward: ESC[C or ESC[nC.
void terminal_cursor_forward(int columns, std::string& out);
// Clear to end of line: ESC[K, 0x16 0x07, or for ASCII (80 - |column|) blanks
// and as many backspaces.
void terminal_clear_to_end_of_line(Dialect dialect, int column,
                                   std::string& out);
// |count| copies of |character|: 0x19 c n for AVATAR, else the copies.
void terminal_repeat(Dialect dialect, unsigned char character, int count,
                     std::string& out);
// Screen clear: RIP reset ("!|*" "!|w0000270M12") for a RIP caller, then a
// form feed.
void terminal_clear_screen(bool rip, std::string& out);
// ANSI erase display and cursor home: ESC[2J ESC[H. Terminal programs of the
// xterm family take a form feed as a line feed; after the form feed this
// clears them too (BBS terminals, already clear, show the same).
void terminal_ansi_clear(std::string& out);
// AVATAR area clear from the cursor: 0x16 0x0C attribute rows columns.
void terminal_avatar_clear_area(unsigned char attribute, int rows, int columns,
                                std::string& out);
// AVATAR scroll area: 0x16 0x0A (up) or 0x0B (down), lines, top, left,
// bottom, right.
void terminal_avatar_scroll(bool up, int lines, int top, int left, int bottom,
                            int right, std::string& out);

// ---- The writer ---------------------------------------------------------

// Applies output operations to |screen| and |current_attribute| and collects
// the caller's bytes in bytes(). Works on the kit's state or on copies (to
// price a plan before sending it).
class TerminalWriter {
 public:
  TerminalWriter(ScreenModel& screen, int16_t& current_attribute,
                 Dialect dialect)
      : screen_(screen), current_(current_attribute), dialect_(dialect) {}
  // On the kit's own screen and colour, in the caller's dialect.
  static TerminalWriter for_kit();

  Dialect dialect() const { return dialect_; }
  const std::string& bytes() const { return out_; }
  ScreenModel& screen() { return screen_; }
  int16_t current_attribute() const { return current_; }

  // Colour for what follows on both screens (-1: nothing). False for a
  // plain-ASCII caller (nothing changes anywhere).
  bool attribute(int attribute);
  // Forgets the caller's colour (after a clear) without sending anything.
  void forget_attribute() { current_ = -1; }
  // Cursor on both screens; false for a plain-ASCII caller.
  bool cursor(int row, int column);
  // ANSI only: cursor forward |columns| on both screens.
  void cursor_forward(int columns);
  // Text written unchanged on both screens in the current colour.
  void text(std::string_view text);
  void character(unsigned char c);
  void repeat(unsigned char character, int count);
  void clear_to_end_of_line();
  // Form feed (RIP reset first for |rip|), clears the local output area as
  // the caller's terminal does (in the colour in effect; grey for AVATAR)
  // and sends the colour it held again in full form; an ANSI caller then
  // gets ESC[2J ESC[H, which clears in that colour.
  void clear_screen(bool rip);
  // AVATAR area clear from the cursor; the area's colour becomes current.
  void avatar_clear_area(unsigned char attribute, int rows, int columns);
  // Bytes for the caller only (the local change is made by the caller).
  void raw(std::string_view bytes) { out_.append(bytes); }

  // Sends the bytes to the caller (in the caller's character set) and
  // empties the buffer.
  void send();

 private:
  ScreenModel& screen_;
  int16_t& current_;
  Dialect dialect_;
  std::string out_;
};
