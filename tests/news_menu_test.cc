// The news door from the caller's side: title screen, main menu,
// instructions, the error window with its exit codes, and the quit back to
// the BBS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::numbered_stories;
using news_test::set_up_door_dir;

// |count| lines made from |pattern| (its %02d the line's number), each cut to
// |width| characters and followed by |line_end|.
std::string numbered_lines(int count, const char* pattern, size_t width,
                           const char* line_end) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    char line[80];
    std::snprintf(line, sizeof line, pattern, i);
    text += std::string(line).substr(0, width) + line_end;
  }
  return text;
}

TEST(NewsMenu, TitleMenuAndQuit) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(3));
  Door door(dir);
  ASSERT_TRUE(door.wait_row(23, "Hit any key"));
  EXPECT_EQ(door.screen().row_text(23).substr(33, 11), "Hit any key");
  EXPECT_EQ(door.screen().attribute(23, 34), 0x0E);  // yellow on black
  EXPECT_TRUE(door.row_has(4, "\xDB\xDB\xDB\xDB"));  // the title art
  door.send("x");
  ASSERT_TRUE(door.wait_text("Select from the headlines"));
  door.settle();
  std::string menu = door.screen().text();
  // Keys outside r, s, i, q do nothing and show nothing.
  door.send("xz1\r\x1b");
  door.process().read_for(350);  // a lone ESC is a key once its time is out
  door.settle();
  EXPECT_EQ(door.screen().text(), menu);
  door.send("Q");
  EXPECT_EQ(door.exit_code(), 0);
  door.process().read_for(50);
  EXPECT_EQ(door.screen().text().find_first_not_of("\n "), std::string::npos)
      << "the screen is cleared on the way out:\n" << door.screen().text();
  // The drop file is written back (the caller's name goes back upper-cased).
  EXPECT_NE(dir.read("DOOR.SYS").find("JOHN CALLER"), std::string::npos);
  EXPECT_TRUE(news_test::working_files(dir).empty());
}

TEST(NewsMenu, DropFileThatCannotBeWrittenBackIsSaid) {
  // The door ends as it would have, with the exit code of the way it ended,
  // and says on standard error that the BBS's accounting was not updated.
  struct Case {
    const char* how;
    bool hang_up;  // the caller's line goes, instead of "q"
    int exit_code;
  } cases[] = {
      {"the caller quits", false, 0},
      {"carrier lost", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(2));
    Door door(dir);
    door.to_menu();
    ASSERT_EQ(unlink(dir.file("DOOR.SYS").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("DOOR.SYS").c_str(), 0755), 0);
    if (c.hang_up)
      door.process().close_line();
    else
      door.send("q");
    EXPECT_EQ(door.exit_code(), c.exit_code);
    std::string said = door.process().child_stdout();
    EXPECT_NE(said.find("Gazette: cannot write back "), std::string::npos)
        << said;
    EXPECT_NE(said.find("DOOR.SYS: Is a directory; the BBS's accounting of "
                        "this call is not updated\n"),
              std::string::npos)
        << said;
    for (const std::string& name : dir.list())
      EXPECT_EQ(name.rfind(".DOOR.SYS", 0), std::string::npos) << "left behind";
  }
}

TEST(NewsMenu, MissingDisplayFilesStillWaitForAKey) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(2), /*with_display_files=*/false);
  Door door(dir);
  ASSERT_TRUE(door.wait_row(23, "Hit any key"));
  EXPECT_EQ(door.screen().row_text(23).substr(33, 11), "Hit any key");
  door.send(" ");
  door.settle();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsMenu, MissingNewsFilesEndWithExitCode2) {
  struct Case {
    const char* missing;
    const char* message;
  } cases[] = {
      {"gazette.idx", "Cannot open index file Gazette.idx"},
      {"gazette.dat", "Cannot open data file Gazette.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(2));
    std::remove(dir.file(c.missing).c_str());
    Door door(dir);
    door.to_menu();  // the error follows the main screen
    ASSERT_TRUE(door.wait_row(6, c.message));
    int column = (80 - int(std::string(c.message).size())) / 2;
    EXPECT_EQ(door.screen().row_text(6).substr(column - 1, std::string(c.message).size()),
              c.message);
    EXPECT_EQ(door.screen().attribute(6, column), 0x70);  // black on grey
    EXPECT_NE(door.screen().row_text(5).find(" File error "), std::string::npos);
    EXPECT_EQ(door.screen().attribute(5, 1), 0x4F);  // frame bright white on red
    door.send("k");
    EXPECT_EQ(door.exit_code(), 2);
  }
}

TEST(NewsMenu, InstructionsShownAndRemoved) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(2));
  Door door(dir);
  door.to_menu();
  std::string menu = door.screen().text();
  door.send("I");
  ASSERT_TRUE(door.wait_row(2, "GAZETTE: how to read the news"));
  door.settle();
  EXPECT_EQ(door.screen().row_text(2).substr(1, 7), "GAZETTE");
  EXPECT_EQ(door.screen().attribute(2, 2), 0x1E);  // bright yellow on blue
  EXPECT_EQ(door.screen().attribute(2, 10), 0x17);
  // Later lines start in column 1 (the frame is blue on blue).
  EXPECT_EQ(door.screen().row_text(4).substr(0, 8), " At the ");
  EXPECT_EQ(door.screen().attribute(21, 48), 0x11);
  door.send("x");
  door.settle();
  EXPECT_EQ(door.screen().text(), menu);
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsMenu, LongInstructionsAreShownToTheirLimitWithColours) {
  // 13 lines of 40 characters and CR LF (546 bytes), then more: the door
  // reads 559 bytes, so 13 characters of line 14 show. A colour description
  // starts at byte 504 and crosses the 511-byte mark of a formatted write.
  std::string text = numbered_lines(
      12, "Line %02d 100%%s ....................... end", 40, "\r\n");
  text += "`bright red on blue`RED" + std::string(17, '.') + "\r\n";  // 42 bytes
  text += "FOURTEEN-13ch" "HIDDEN" + std::string(400, '.');
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(2));
  dir.write("instruct.txt", text);
  Door door(dir);
  door.to_menu();
  door.send("i");
  ASSERT_TRUE(door.wait_row(15, "FOURTEEN-13ch"));
  door.settle();
  EXPECT_EQ(door.screen().row_text(2).substr(1, 13), "Line 01 100%s");
  EXPECT_EQ(door.screen().row_text(14).substr(0, 3), "RED");
  EXPECT_EQ(door.screen().attribute(14, 1), 0x1C);  // bright red on blue
  EXPECT_EQ(door.screen().row_text(15).substr(0, 14), "FOURTEEN-13ch ");
  EXPECT_EQ(door.screen().text().find("HIDDEN"), std::string::npos);
  door.send("x");
  door.settle();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsMenu, InstructionsWithLfLineEndsShowAsWithCrLf) {
  // The shipped page has CR LF line ends; an editor on Linux writes LF. Either
  // way each line after the first starts in column 1 of the next row, and
  // the window looks the same cell for cell.
  const std::string shipped =
      news_test::read_file(source_path("samples/door/instruct.txt"));
  ASSERT_NE(shipped.find("\r\n"), std::string::npos);
  std::string lf, mixed;
  bool odd = false;
  for (char c : shipped) {
    if (c == '\r') {
      if (odd) mixed += c;
      odd = !odd;
      continue;
    }
    lf += c;
    mixed += c;
  }
  const std::vector<std::string> lines = text_lines(shipped + "\n");
  ASSERT_GE(lines.size(), 10u);
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"CR LF, as shipped", shipped},
      {"LF", lf},
      {"CR LF and LF mixed", mixed},
  };
  std::string shipped_window;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, numbered_stories(2));
    dir.write("instruct.txt", c.text);
    Door door(dir);
    door.to_menu();
    door.send("i");
    ASSERT_TRUE(door.wait_row(2, "GAZETTE: how to read the news"));
    ASSERT_TRUE(door.wait_row(int(lines.size()) + 1, lines.back()));
    door.settle();
    EXPECT_EQ(door.screen().row_text(2).substr(1, 7), "GAZETTE");
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_EQ(door.screen().row_text(int(i) + 2).substr(0, lines[i].size()),
                lines[i])
          << "row " << i + 2;
    // The window's cells, characters and attributes.
    std::string window;
    for (int row = 1; row <= 21; ++row)
      for (int column = 1; column <= 48; ++column) {
        window += char(door.screen().character(row, column));
        window += char(door.screen().attribute(row, column));
      }
    if (shipped_window.empty()) shipped_window = window;
    EXPECT_TRUE(window == shipped_window) << "the window differs:\n"
                                          << door.screen().text();
    door.send("x");
    door.settle();
    door.send("q");
    EXPECT_EQ(door.exit_code(), 0);
  }
}

TEST(NewsMenu, LongLfInstructionsShowAllThatIsRead) {
  // 18 lines of 30 characters and LF (558 bytes), then "XY": the door reads
  // 559 bytes, so X is the last to show. With a CR before each LF the text
  // written is 577 bytes, more than one formatted write holds.
  std::string text =
      numbered_lines(18, "LF line %02d ...................", 30, "\n");
  text += "XY";
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(2));
  dir.write("instruct.txt", text);
  Door door(dir);
  door.to_menu();
  door.send("i");
  ASSERT_TRUE(door.wait_row(19, "LF line 18"));
  ASSERT_TRUE(door.wait_row(20, "X"));
  door.settle();
  EXPECT_EQ(door.screen().row_text(2).substr(1, 10), "LF line 01");
  for (int row = 3; row <= 19; ++row)
    EXPECT_EQ(door.screen().row_text(row).substr(0, 8), "LF line ") << row;
  EXPECT_EQ(door.screen().row_text(20).substr(0, 2), "X ");
  door.send("x");
  door.settle();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsMenu, MissingInstructionsAreReportedAndTheMenuGoesOn) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(2));
  std::remove(dir.file("instruct.txt").c_str());
  Door door(dir);
  door.to_menu();
  std::string menu = door.screen().text();
  door.send("i");
  ASSERT_TRUE(door.wait_row(6, "Cannot open the instruction file!"));
  EXPECT_EQ(door.screen().row_text(6).substr(22, 33), "Cannot open the instruction file!");
  door.send("x");
  door.settle();
  EXPECT_EQ(door.screen().text(), menu);
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

TEST(NewsMenu, PlainAsciiCallerFatalErrorEndsWithoutAKey) {
  ScratchDir dir;
  set_up_door_dir(dir, numbered_stories(1));
  dir.write("DOOR.SYS", news_test::door_sys("NG"));
  std::remove(dir.file("gazette.dat").c_str());
  Door door(dir);
  ASSERT_TRUE(door.process().wait_for("Hit any key"));
  door.send(" ");
  EXPECT_EQ(door.exit_code(), 2);
}

}  // namespace
