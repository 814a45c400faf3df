// The caller's bytes per dialect: colour changes, cursor, clearing, repeats,
// and the writer keeping the local screen in step.
#include "door/screen/terminal_output.h"

#include <gtest/gtest.h>

#include "door/screen/output_test_support.h"

namespace {

using output_test::visible;

std::string colour_bytes(Dialect dialect, int from, unsigned char to) {
  std::string out;
  terminal_attribute(dialect, from, to, out);
  return out;
}

TEST(TerminalOutput, AnsiColourChangeIsTheShortestSgr) {
  struct Case {
    int from;
    unsigned char to;
    const char* bytes;
  };
  const Case cases[] = {
      {-1, 0x1C, "\x1b[0;1;31;44m"},    // unknown: full form
      {0x1C, 0x17, "\x1b[0;37;44m"},    // bright goes off: full form
      {0x17, 0x1C, "\x1b[1;31m"},       // bright on and foreground only
      {0x07, 0x87, "\x1b[5m"},          // flashing on only
      {0x87, 0x07, "\x1b[0;37;40m"},    // flashing goes off: full form
      {0x17, 0x17, ""},                 // unchanged: nothing
      {0x17, 0x11, "\x1b[34m"},         // foreground only
      {0x17, 0x47, "\x1b[41m"},         // background only (red is ANSI 1)
      {-1, 0x8E, "\x1b[0;5;1;33;40m"},  // full form order: 0, 5, 1, fg, bg
      {0x0F, 0x8F, "\x1b[5m"},          // bright kept, flashing added
      {0x01, 0x3E, "\x1b[1;33;46m"},    // brown->yellow via bright; cyan bg
  };
  for (const Case& c : cases) {
    EXPECT_EQ(visible(colour_bytes(Dialect::ansi, c.from, c.to)),
              visible(c.bytes))
        << "from " << c.from << " to " << int(c.to);
  }
}

TEST(TerminalOutput, AvatarAndAsciiColour) {
  EXPECT_EQ(colour_bytes(Dialect::avatar, -1, 0x1C), "\x16\x01\x1C");
  EXPECT_EQ(colour_bytes(Dialect::avatar, 0x1C, 0x87),
            std::string("\x16\x01\x87"));
  EXPECT_EQ(colour_bytes(Dialect::avatar, 0x17, 0x17), "");
  EXPECT_EQ(colour_bytes(Dialect::ascii, -1, 0x1C), "");
}

TEST(TerminalOutput, CursorClearAndRepeatPerDialect) {
  struct Case {
    const char* what;
    std::string ansi, avatar, ascii;
  };
  auto run = [](Dialect d, int which) {
    std::string out;
    switch (which) {
      case 0:
        terminal_cursor(d, 12, 7, out);
        break;
      case 1:
        terminal_clear_to_end_of_line(d, 75, out);
        break;
      case 2:
        terminal_repeat(d, 0xC4, 5, out);
        break;
      case 3:
        terminal_repeat(d, 'x', 0, out);
        break;
    }
    return out;
  };
  const Case cases[] = {
      {"cursor", "\x1b[12;7H", std::string("\x16\x08\x0c\x07"), ""},
      {"clear to end of line at column 75", "\x1b[K", "\x16\x07",
       "     \b\b\b\b\b"},
      {"repeat", std::string(5, '\xC4'), "\x19\xC4\x05",
       std::string(5, '\xC4')},
      {"repeat none", "", "", ""},
  };
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(visible(run(Dialect::ansi, i)), visible(c.ansi)) << c.what;
    EXPECT_EQ(visible(run(Dialect::avatar, i)), visible(c.avatar)) << c.what;
    EXPECT_EQ(visible(run(Dialect::ascii, i)), visible(c.ascii)) << c.what;
  }
  std::string out;
  terminal_repeat(Dialect::avatar, '-', 300, out);
  EXPECT_EQ(visible(out), visible("\x19-\xff\x19-\x2d"));  // 255 + 45
}

TEST(TerminalOutput, ClearScreenSendsRipResetFormFeedThenFullColour) {
  ScreenModel screen;
  int16_t current = 0x17;
  TerminalWriter out(screen, current, Dialect::ansi);
  screen.put(5, 5, Cell{'x', 0x17});
  screen.attribute = 0x17;
  out.clear_screen(true);
  // xterm-family terminals take the form feed as a line feed: ESC[2J ESC[H
  // after the colour clears them in it.
  EXPECT_EQ(visible(out.bytes()),
            visible("!|*!|w0000270M12\f\x1b[0;37;44m\x1b[2J\x1b[H"));
  EXPECT_EQ(screen.at(5, 5), (Cell{' ', 0x17}));
  EXPECT_EQ(current, 0x17);

  ScreenModel plain;
  int16_t unknown = -1;
  TerminalWriter ascii(plain, unknown, Dialect::ascii);
  ascii.clear_screen(false);
  EXPECT_EQ(ascii.bytes(), "\f");

  // An AVATAR terminal clears on the form feed alone.
  ScreenModel avatar_screen;
  int16_t avatar_colour = 0x1E;
  TerminalWriter avatar(avatar_screen, avatar_colour, Dialect::avatar);
  avatar.clear_screen(false);
  EXPECT_EQ(visible(avatar.bytes()), visible("\f\x16\x01\x1e"));
}

TEST(TerminalOutput, WriterChangesTheLocalScreenAsTheBytesDo) {
  ScreenModel screen;
  int16_t current = -1;
  TerminalWriter out(screen, current, Dialect::avatar);
  out.cursor(3, 4);
  out.attribute(0x1E);
  out.text("ab");
  out.repeat('=', 3);
  out.cursor(3, 6);
  out.clear_to_end_of_line();
  EXPECT_EQ(visible(out.bytes()),
            visible(std::string("\x16\x08\x03\x04\x16\x01\x1e"
                                "ab\x19=\x03\x16\x08\x03\x06\x16\x07")));
  EXPECT_EQ(output_test::rows_text(screen, 3, 3), "   ab\n");
  EXPECT_EQ(screen.at(3, 5), (Cell{'b', 0x1E}));
  EXPECT_EQ(screen.at(3, 6), (Cell{' ', 0x1E}));
  EXPECT_EQ(screen.cursor_column, 6);

  // A plain-ASCII caller: no colour, no cursor, on either screen.
  ScreenModel local;
  int16_t colour = -1;
  TerminalWriter ascii(local, colour, Dialect::ascii);
  EXPECT_FALSE(ascii.attribute(0x1C));
  EXPECT_FALSE(ascii.cursor(5, 5));
  EXPECT_EQ(ascii.bytes(), "");
  EXPECT_EQ(local.attribute, 0x07);
  EXPECT_EQ(local.cursor_row, 1);
}

}  // namespace
