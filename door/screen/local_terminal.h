// The local terminal interpreter: shows a display file's ANSI and AVATAR/0+
// codes on the local screen model as the caller's terminal shows them. Pure
// (no I/O); a sequence may be split across pieces. Unknown or malformed
// sequences are dropped; the cursor never leaves the output area.
#pragma once

#include <cstdint>
#include <span>

#include "door/kit/screen_model.h"

class LocalTerminal {
 public:
  // Colour 7 on |screen|, no pending sequence, insert mode off.
  void reset(ScreenModel& screen);
  // Interprets |bytes| onto |screen|.
  void feed(std::span<const unsigned char> bytes, ScreenModel& screen);

  // A colour was set since the last reset (the caller's terminal now has
  // screen.attribute).
  bool colour_set() const { return colour_set_; }
  // BEL bytes seen since the last reset.
  int bells() const { return bells_; }

 private:
  enum class State : uint8_t {
    text,
    escape,        // after ESC
    csi,           // after ESC [
    avatar,        // after Ctrl-V: the command byte
    avatar_args,   // collecting a command's argument bytes
    pattern,       // Ctrl-V Ctrl-Y: collecting the pattern
    repeat_char,   // after Ctrl-Y: the character
    repeat_count,  // after Ctrl-Y c: the count
  };

  void text_byte(unsigned char byte, ScreenModel& screen);
  void show(unsigned char byte, ScreenModel& screen);
  void csi_byte(unsigned char byte, ScreenModel& screen);
  void csi_run(unsigned char final, ScreenModel& screen);
  void sgr(ScreenModel& screen);
  void avatar_command(unsigned char command, ScreenModel& screen);
  void avatar_run(ScreenModel& screen);
  void set_colour(ScreenModel& screen, unsigned attribute);

  static constexpr int max_params = 16;
  static constexpr int max_sequence = 64;

  State state_ = State::text;
  // ESC [ sequence.
  int params_[max_params] = {};
  int param_count_ = 0;
  bool param_started_ = false;
  bool private_ = false;
  int sequence_length_ = 0;
  // AVATAR command.
  unsigned char command_ = 0;
  unsigned char args_[5] = {};
  int arg_count_ = 0;
  int args_wanted_ = 0;
  unsigned char pattern_[256] = {};
  int pattern_length_ = 0;
  unsigned char repeat_char_ = 0;
  bool insert_ = false;
  // Saved cursor (ESC [ s).
  int saved_row_ = 1;
  int saved_column_ = 1;
  bool colour_set_ = false;
  int bells_ = 0;
};
