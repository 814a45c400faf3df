// The test helpers themselves: the VT screen reads colours, CP437 and form
// feeds as a BBS caller's terminal shows them, and doors run over real
// sockets and ptys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "tests/testlib/testlib.h"

TEST(VtScreen, ColourSequenceGivesPcAttribute) {
  VtScreen screen;
  screen.feed("\x1b[1;31;44mX\x1b[0;5;32mY\x1b[0mZ");
  EXPECT_EQ(screen.character(1, 1), 'X');
  EXPECT_EQ(screen.attribute(1, 1), 0x1C);  // bright red on blue
  EXPECT_EQ(screen.attribute(1, 2), 0x82);  // flashing green on black
  EXPECT_EQ(screen.attribute(1, 3), 0x07);  // default: grey on black
  EXPECT_EQ(screen.attribute(1, 4), 0x07);  // never written
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 4);
}

TEST(VtScreen, Cp437RoundTripsThroughTheTerminal) {
  // Every byte that is not a control byte on a VT: box drawing, shades,
  // accented letters, Greek, the non-breaking blank at 0xFF.
  std::string bytes;
  for (int b = 0x80; b <= 0xFF; ++b) bytes.push_back(static_cast<char>(b));
  VtScreen screen;
  screen.feed(bytes);
  for (int i = 0; i < 128; ++i) {
    int row = 1 + i / 80, column = 1 + i % 80;
    unsigned char want = static_cast<unsigned char>(0x80 + i);
    EXPECT_EQ(screen.character(row, column), want) << "byte " << 0x80 + i;
  }
  // The table is a bijection over all 256 bytes (0 aside, shown as a blank).
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<unsigned char>(b))), b);
  EXPECT_EQ(cp437_to_unicode(0xC9), U'\u2554');  // double top-left corner
  EXPECT_EQ(cp437_to_unicode(0x01), U'\u263A');
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), 0);  // the euro sign is not in CP437
}

TEST(VtScreen, FormFeedClearsAndHomes) {
  VtScreen screen;
  screen.feed("one\r\ntwo\r\n\x1b[5;10Hthree");
  screen.feed("\x0c" "after");
  EXPECT_EQ(screen.row_text(1), "after" + std::string(75, ' '));
  EXPECT_EQ(screen.text(), "after" + std::string(24, '\n'));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 6);
}

TEST(VtScreen, Utf8ModeIsAnXtermFamilyTerminal) {
  VtScreen screen;
  screen.set_utf8(true);
  // U+2554 and U+00E9 read back as their CP437 bytes; a form feed is only a
  // line feed, so the screen keeps "one".
  screen.feed("one\r\n\xE2\x95\x94\xC3\xA9\x0c!");
  EXPECT_EQ(screen.row_text(1).substr(0, 3), "one");
  EXPECT_EQ(screen.character(2, 1), 0xC9);
  EXPECT_EQ(screen.character(2, 2), 0x82);
  EXPECT_EQ(screen.character(3, 3), '!');
}

TEST(DoorProcess, SocketLineOutputAndExitCode) {
  ScratchDir dir;
  DoorProcess door({"/bin/sh", "-c",
                    "printf hi >&3; read -r line <&3; printf \"got $line\" >&3;"
                    " echo to-stdout; pwd >&2; exit 7"},
                   dir.path(), LineKind::socket);
  ASSERT_TRUE(door.wait_for("hi"));
  door.send("caller\n");
  ASSERT_TRUE(door.wait_for("got caller"));
  EXPECT_EQ(door.wait_exit(), 7);
  EXPECT_EQ(door.output(), "higot caller");
  EXPECT_EQ(door.screen().row_text(1).substr(0, 12), "higot caller");
  EXPECT_EQ(door.child_stdout(), "to-stdout\n" + dir.path() + "\n");
}

TEST(DoorProcess, PtyLineIsACookedTerminalWithEcho) {
  ScratchDir dir;
  DoorProcess door({"/bin/sh", "-c",
                    "test -t 0 && test -t 1 && echo TTY; read -r line;"
                    " echo \"read:$line\"; exit 3"},
                   dir.path(), LineKind::pty, {"GAZETTE_MARK=x"});
  ASSERT_TRUE(door.wait_for("TTY\r\n"));
  door.send("abc\r");
  ASSERT_TRUE(door.wait_for("abc\r\n"));       // echoed by the line discipline
  ASSERT_TRUE(door.wait_for("read:abc\r\n"));  // CR read as end of line
  EXPECT_EQ(door.wait_exit(), 3);
}

TEST(DoorProcess, SignalsAndTimeouts) {
  ScratchDir dir;
  DoorProcess door({"/bin/sh", "-c", "echo $GAZETTE_MARK >&3; exec sleep 30"},
                   dir.path(), LineKind::socket, {"GAZETTE_MARK=marked"});
  EXPECT_TRUE(door.wait_for("marked\n"));
  EXPECT_FALSE(door.wait_for("marked", 50));  // already consumed
  EXPECT_EQ(door.wait_exit(50), -1);
  door.signal(SIGTERM);
  EXPECT_EQ(door.wait_exit(), 128 + SIGTERM);
}

TEST(DoorProcess, MissingBinaryIsReportedNotHung) {
  ScratchDir dir;
  DoorProcess door({dir.file("no-such-door")}, dir.path(), LineKind::socket);
  EXPECT_EQ(door.wait_exit(), 127);
  EXPECT_NE(door.child_stdout().find("no-such-door"), std::string::npos);
}

TEST(ScratchDir, FilesAndRemoval) {
  std::string path;
  {
    ScratchDir dir;
    path = dir.path();
    dir.write("b.txt", std::string("x\0y", 3));
    dir.write("a.txt", "");
    EXPECT_EQ(dir.read("b.txt"), std::string("x\0y", 3));
    EXPECT_EQ(dir.read("missing"), "");
    EXPECT_TRUE(dir.exists("a.txt"));
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}
