// The sysop's console: the kit's screen model drawn with ncurses (wide build)
// on the terminal the door was started from, and local keys turned into the
// PC keyboard's words (scan code high, character low).
#include "door/console/local_console.h"

// One static Console holds the ncurses screen and a copy of the cells last drawn. console_open
// must succeed first; until then the other calls do nothing or answer -1 or false. console_refresh
// compares the model with the copy and draws only cells that differ, unless an opening, a resize
// or a resume has asked for a full redraw. console_read_key works the other way and turns what
// curses reads into one key word a call. The define must precede curses.h, which then declares the
// wide-character functions used here.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "cp437/cp437.h"

namespace {

struct Console {
  SCREEN* screen = nullptr;
  bool utf8 = false;    // the terminal takes Unicode glyphs
  bool colour = false;  // 64 colour pairs are there
  bool redraw_all = true;
  // Row by row from index 0, while the model counts from 1: row 2, column 1 is index
  // screen_columns. The contents count only while redraw_all is false.
  std::array<Cell, screen_columns * screen_rows> drawn{};
};

Console console;

// PC colour number -> curses colour.
constexpr short curses_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,
                                     COLOR_CYAN,  COLOR_RED,     COLOR_MAGENTA,
                                     COLOR_YELLOW, COLOR_WHITE};

// Colour pair of (foreground, background); grey on black is pair 0, the
// terminal's own default, so all 64 fit in the 64 pairs a "screen" terminal
// offers.
short pair_of(int foreground, int background) {
  // The exclusive-or makes grey (7) on black come out as 0 * 8 + 0 = 0. Blue (1) on red (4) is 4 *
  // 8 + 6 = 38.
  return short(background * 8 + (foreground ^ 7));
}

void init_pairs() {
  // The order of the tests matters: curses sets COLORS and COLOR_PAIRS only in start_color.
  console.colour = has_colors() && start_color() == OK && COLORS >= 8 &&
                   COLOR_PAIRS >= 64;
  if (!console.colour) return;
  for (int bg = 0; bg < 8; ++bg)
    for (int fg = 0; fg < 8; ++fg) {
      short pair = pair_of(fg, bg);
      if (pair != 0) init_pair(pair, curses_colours[fg], curses_colours[bg]);
    }
}

// Splits a PC attribute: bits 0-2 foreground, bit 3 bright, shown as bold, bits 4-6 background,
// bit 7 flashing. 0x1F is foreground 7 on background 1, so pair 8 with bold.
attr_t attributes_of(unsigned char attribute, short* pair) {
  attr_t attrs = A_NORMAL;
  if (attribute & 0x08) attrs |= A_BOLD;
  if (attribute & 0x80) attrs |= A_BLINK;
  if (console.colour) {
    *pair = pair_of(attribute & 7, (attribute >> 4) & 7);
  } else {
    *pair = 0;
    // Without colours any background but black is shown in reverse, which keeps the status line
    // distinct from the text.
    if ((attribute >> 4) & 7) attrs |= A_REVERSE;
  }
  return attrs;
}

// Line-drawing stand-ins for a terminal that takes no Unicode.
chtype fallback_glyph(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return c;
  switch (c) {
    // Double and mixed lines fall together with single ones. The ACS values are looked up at run
    // time because curses fills them in for the terminal it has opened.
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return ACS_RTEE;
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return ACS_LTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return ACS_PLUS;
    case 0xBF: case 0xB7: case 0xB8: case 0xBB: return ACS_URCORNER;
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return ACS_LRCORNER;
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return ACS_LLCORNER;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE:
      return ACS_BLOCK;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF2: return ACS_GEQUAL;
    case 0xF3: return ACS_LEQUAL;
    case 0xE3: return ACS_PI;
    case 0x07: case 0xF9: case 0xFA: return ACS_BULLET;
    case 0x18: return ACS_UARROW;
    case 0x19: return ACS_DARROW;
    case 0x1A: case 0x10: return ACS_RARROW;
    case 0x1B: case 0x11: return ACS_LARROW;
    case 0x00: case 0xFF: return ' ';
    default: return '?';
  }
}

void draw_cell(int row, int column, Cell cell) {
  short pair = 0;
  attr_t attrs = attributes_of(cell.attribute, &pair);
  if (console.utf8) {
    wchar_t text[2] = {wchar_t(cp437_glyphs[cell.character]), 0};
    cchar_t wide;
    setcchar(&wide, text, attrs, pair, nullptr);
    mvadd_wch(row, column, &wide);
  } else {
    mvaddch(row, column, fallback_glyph(cell.character) | attrs |
                             COLOR_PAIR(pair));
  }
}

// Alt + letter: the PC keyboard's scan codes for the letter keys.
int alt_word(wint_t key) {
  static constexpr unsigned char letter_scan[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,  // a-i
      0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,  // j-r
      0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};       // s-z
  if (key >= 'a' && key <= 'z') return letter_scan[key - 'a'] << 8;
  if (key >= 'A' && key <= 'Z') return letter_scan[key - 'A'] << 8;
  // The top-row digits run on from 0x78, so Alt-3 is 0x7A00; zero follows nine at 0x81.
  if (key >= '1' && key <= '9') return (0x78 + int(key - '1')) << 8;
  if (key == '0') return 0x8100;
  return -1;
}

int function_key_word(wint_t key) {
  switch (key) {
    case KEY_UP: return 0x4800;
    case KEY_DOWN: return 0x5000;
    case KEY_LEFT: return 0x4B00;
    case KEY_RIGHT: return 0x4D00;
    case KEY_HOME: return 0x4700;
    case KEY_END: return 0x4F00;
    case KEY_PPAGE: return 0x4900;
    case KEY_NPAGE: return 0x5100;
    case KEY_IC: return 0x5200;
    case KEY_DC: return 0x5300;
    case KEY_ENTER: return 0x1C0D;
    case KEY_BACKSPACE: return 0x0E08;
    case KEY_BTAB: return 0x0F00;
    case KEY_F(11): return 0x8500;
    case KEY_F(12): return 0x8600;
    default: break;
  }
  // F1 to F10 have consecutive scan codes, so F5 is 0x3B + 4 = 0x3F. F11 and F12 lie outside that
  // run and are handled in the switch.
  if (key >= KEY_F(1) && key <= KEY_F(10))
    return (0x3B + int(key - KEY_F(1))) << 8;
  return -1;
}

int character_word(wint_t key) {
  switch (key) {
    case '\r': case '\n': return 0x1C0D;
    case '\t': return 0x0F09;
    // Terminals differ in which of these two the Backspace key sends.
    case 0x08: case 0x7F: return 0x0E08;
    case 0x1B: return 0x011B;
    case 0: return 0x0300;  // Ctrl-@
    default: break;
  }
  // Other characters carry no scan code: the word is just the code page byte, with a high byte of
  // 0.
  int byte = cp437_from_unicode(char32_t(key));
  return byte < 0 ? -1 : byte;
}

}  // namespace

bool console_open() {
  if (console.screen) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  const char* term = getenv("TERM");
  if (!term || !*term) return false;
  // Must run before the codeset is asked for and before newterm, as both go by the current locale.
  setlocale(LC_CTYPE, "");
  console.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // Curses waits this many milliseconds after an ESC for the rest of a key sequence, so a lone Esc
  // is not held up for long.
  set_escdelay(50);
  // Unlike initscr, newterm returns null on failure instead of ending the program, so the session
  // can go on without a console.
  console.screen = newterm(nullptr, stdout, stdin);
  if (!console.screen) return false;
  set_term(console.screen);
  // Raw mode delivers Ctrl-C and Ctrl-Z as keys instead of signals.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  // Makes get_wch return ERR when no key waits, on which console_read_key relies to return at
  // once.
  nodelay(stdscr, TRUE);
  init_pairs();
  console.redraw_all = true;
  return true;
}

void console_beep() {
  if (console.screen) beep();
}

void console_refresh(ScreenModel& screen) {
  if (!console.screen) return;
  // A terminal smaller than the model shows its upper left part; a larger one stays blank outside
  // it.
  int rows = std::min(LINES, screen_rows);
  int columns = std::min(COLS, screen_columns);
  if (console.redraw_all) erase();
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      Cell cell = screen.at(row, column);
      Cell& seen = console.drawn[(row - 1) * screen_columns + column - 1];
      if (!console.redraw_all && cell == seen) continue;
      draw_cell(row - 1, column - 1, cell);
      seen = cell;
    }
  }
  console.redraw_all = false;
  if (screen.cursor_row <= rows && screen.cursor_column <= columns) {
    curs_set(1);
    move(screen.cursor_row - 1, screen.cursor_column - 1);
  } else {
    // The cursor lies in the part cut off, so it is hidden rather than shown in a wrong place.
    curs_set(0);
  }
  refresh();
  screen.dirty = false;
}

int console_read_key() {
  if (!console.screen) return -1;
  for (;;) {
    wint_t key = 0;
    int kind = get_wch(&key);
    if (kind == ERR) return -1;
    if (kind == KEY_CODE_YES) {
      if (key == KEY_RESIZE) {
        // The resize gives the caller no key; the flag is kept for console_wants_redraw and the
        // next refresh.
        console.redraw_all = true;
        continue;
      }
      int word = function_key_word(key);
      if (word >= 0) return word;
      continue;  // a key the PC keyboard has no word for
    }
    if (key == 0x1B) {
      // ESC and a letter that came with it: the terminal's Alt key.
      wint_t next = 0;
      int next_kind = get_wch(&next);
      if (next_kind == OK) {
        int word = alt_word(next);
        if (word >= 0) return word;
        // Not an Alt combination: the character goes back, so this call returns Esc and the next
        // one the character.
        unget_wch(wchar_t(next));
      } else if (next_kind == KEY_CODE_YES) {
        // ESC then a function key: hand the key back for the next call.
        ungetch(int(next));
      }
      return 0x011B;
    }
    int word = character_word(key);
    if (word >= 0) return word;
  }
}

bool console_wants_redraw() { return console.screen && console.redraw_all; }

// poll skips a negative descriptor, so a closed console needs no special case there.
int console_input_fd() { return console.screen ? STDIN_FILENO : -1; }

void console_suspend() {
  if (!console.screen) return;
  // Saves the curses terminal modes before endwin restores the normal ones; console_resume brings
  // them back with reset_prog_mode.
  def_prog_mode();
  endwin();
}

void console_resume() {
  if (!console.screen) return;
  reset_prog_mode();
  // What ran in between has written over the terminal, so curses must repaint from nothing instead
  // of sending only differences.
  clearok(curscr, TRUE);
  console.redraw_all = true;
  refresh();
}

void console_close() {
  if (!console.screen) return;
  endwin();
  fflush(stdout);
  // Clearing the pointer turns a second close, and every other console call, into a no-op.
  console.screen = nullptr;
}
