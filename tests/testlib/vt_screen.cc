// A VT screen on libvterm that reads what a BBS caller receives: CP437
// bytes, form feed as "clear screen" (or, in UTF-8 mode, UTF-8 bytes as an
// xterm-family terminal takes them), cells read back as CP437 characters and
// PC attribute bytes.
#include <vterm.h>

#include "tests/testlib/testlib.h"

struct VtScreen::Impl {
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  int rows = 0;
  int columns = 0;
  bool utf8 = false;  // the bytes are UTF-8 for an xterm-family terminal

  bool cell(int row, int column, VTermScreenCell* out) const {
    if (row < 1 || row > rows || column < 1 || column > columns) return false;
    VTermPos pos{row - 1, column - 1};
    return vterm_screen_get_cell(screen, pos, out) != 0;
  }
};

namespace {

// ANSI colour numbers (red = 1, blue = 4) to PC colour numbers (blue = 1,
// red = 4).
constexpr unsigned char ansi_to_pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void append_utf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The PC colour (0-15) of a cell colour; |fallback| for the default colour.
int pc_colour(const VTermColor& colour, int fallback) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&colour) || VTERM_COLOR_IS_DEFAULT_BG(&colour))
    return fallback;
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    int index = colour.indexed.idx;
    if (index < 16) return ansi_to_pc[index & 7] | (index >= 8 ? 8 : 0);
    return fallback;
  }
  // An RGB colour: the nearest of the eight, bright when any part is high.
  int r = colour.rgb.red, g = colour.rgb.green, b = colour.rgb.blue;
  int pc = (r >= 0x80 ? 4 : 0) | (g >= 0x80 ? 2 : 0) | (b >= 0x80 ? 1 : 0);
  return pc;
}

}  // namespace

VtScreen::VtScreen(int rows, int columns) : impl_(new Impl) {
  impl_->rows = rows;
  impl_->columns = columns;
  impl_->vt = vterm_new(rows, columns);
  vterm_set_utf8(impl_->vt, 1);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  vterm_screen_reset(impl_->screen, 1);
}

VtScreen::~VtScreen() {
  vterm_free(impl_->vt);
  delete impl_;
}

void VtScreen::set_utf8(bool utf8) { impl_->utf8 = utf8; }

void VtScreen::feed(std::string_view bytes) {
  if (impl_->utf8) {
    vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  } else {
    feed_cp437(bytes);
  }
  // Answers the terminal would send back (none are read) are dropped.
  char discard[256];
  while (vterm_output_read(impl_->vt, discard, sizeof discard) > 0) {
  }
}

void VtScreen::feed_cp437(std::string_view cp437_bytes) {
  std::string utf8;
  utf8.reserve(cp437_bytes.size() + 16);
  for (char ch : cp437_bytes) {
    unsigned char byte = static_cast<unsigned char>(ch);
    if (byte == 0x0C)
      utf8 += "\x1b[2J\x1b[H";
    else if (byte >= 0x80)
      append_utf8(&utf8, cp437_to_unicode(byte));
    else
      utf8.push_back(ch);
  }
  vterm_input_write(impl_->vt, utf8.data(), utf8.size());
}

unsigned char VtScreen::character(int row, int column) const {
  VTermScreenCell cell;
  if (!impl_->cell(row, column, &cell) || cell.chars[0] == 0) return ' ';
  unsigned char byte = unicode_to_cp437(cell.chars[0]);
  return byte == 0 ? '?' : byte;
}

unsigned char VtScreen::attribute(int row, int column) const {
  VTermScreenCell cell;
  if (!impl_->cell(row, column, &cell)) return 0x07;
  int fg = pc_colour(cell.fg, 7);
  int bg = pc_colour(cell.bg, 0) & 7;
  if (cell.attrs.reverse) {
    int bright = fg & 8;
    int old_fg = fg & 7;
    fg = bg | bright;
    bg = old_fg;
  }
  if (cell.attrs.bold) fg |= 8;
  int attribute = fg | (bg << 4);
  if (cell.attrs.blink) attribute |= 0x80;
  return static_cast<unsigned char>(attribute);
}

std::string VtScreen::row_text(int row) const {
  std::string text;
  text.reserve(impl_->columns);
  for (int column = 1; column <= impl_->columns; ++column)
    text.push_back(static_cast<char>(character(row, column)));
  return text;
}

std::string VtScreen::text() const {
  std::string all;
  for (int row = 1; row <= impl_->rows; ++row) {
    std::string line = row_text(row);
    line.erase(line.find_last_not_of(' ') + 1);
    if (row > 1) all.push_back('\n');
    all += line;
  }
  return all;
}

int VtScreen::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.row + 1;
}

int VtScreen::cursor_column() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
  return pos.col + 1;
}
