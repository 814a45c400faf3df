// Damaged and unusual news files, and several copies of the door reading
// articles in one directory at once: the reports the caller sees, the exit
// codes, and no working file left behind or reachable by another node.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::Story;
using news_test::compress_text;
using news_test::set_up_door_dir;
using news_test::read_file;
using news_test::working_files;

// What compress -dc makes of |stream| (the part it can decode).
std::string oracle_decode(const std::string& stream) {
  ScratchDir tmp;
  tmp.write("s.Z", stream);
  std::string cmd = "compress -dc '" + tmp.file("s.Z") + "' > '" + tmp.file("s") + "' 2>/dev/null";
  (void)std::system(cmd.c_str());
  return tmp.read("s");
}

// Words of |length| pseudo-random letters, one blank between them.
std::string random_words(size_t total, size_t length, uint32_t seed = 1) {
  std::string text;
  while (text.size() < total) {
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      text.push_back(char('a' + (seed >> 16) % 26));
    }
    text.push_back(' ');
  }
  return text;
}

// The door at the browser in |dir| (already set up), first headline marked.
std::unique_ptr<Door> at_browser(const ScratchDir& dir) {
  auto door = std::make_unique<Door>(dir);
  door->to_menu();
  door->send("s");
  EXPECT_TRUE(door->wait_text("Movement Keys"));
  door->settle();
  return door;
}

TEST(NewsFiles, FatalDataFileErrors) {
  std::string z = compress_text("Day~A story.~");
  struct Case {
    const char* name;
    std::string index;
    std::string data;
  } cases[] = {
      {"data file shorter than the index says",
       index_record_bytes(uint32_t(z.size()) + 10, 1, "Short"), z},
      {"slice starts past the end", index_record_bytes(uint32_t(z.size()), 5000, "Far"), z},
      {"a length of 4 GB", index_record_bytes(0xFFFFFFF0u, 1, "Huge"), z},
      {"a 16-bit length would fit, the 32-bit one does not",
       index_record_bytes(0x10000u + uint32_t(z.size()), 1, "Wrapped"), z},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, {});
    dir.write("gazette.idx", c.index);
    dir.write("gazette.dat", c.data);
    auto door = at_browser(dir);
    door->send("\r");
    ASSERT_TRUE(door->wait_row(6, "Error reading from data file!"));
    EXPECT_NE(door->screen().row_text(5).find(" File error "), std::string::npos);
    door->send("x");
    EXPECT_EQ(door->exit_code(), 2);
    EXPECT_TRUE(working_files(dir).empty());
  }
}

// A stream longer than the 65,535 bytes the door fetches, its bytes all in
// the data file: the door refuses it as a caller opens it, -CHECK warns of
// just that and verify calls it bad.
TEST(NewsFiles, AStreamLongerThanTheDoorFetchesIsRefusedByDoorCheckAndVerify) {
  unset_drop_file_variables();
  std::string good = compress_text("Day~A story.~");
  std::string big = compress_text("Day~" + random_words(160000, 72, 7) + "~");
  ASSERT_GT(big.size(), 65536u);
  struct Case {
    uint32_t length;
    const char* title;
    const char* message;
    int exit_code;
  } cases[] = {
      {uint32_t(big.size()), " File error ", "Error reading from data file!",
       2},
      {65536, " Memory allocation error ",
       "Error allocating memory for decompression", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDir dir;
    set_up_door_dir(dir, {});
    dir.write(
        "gazette.idx",
        index_record_bytes(uint32_t(good.size()), 1, "Good") +
            index_record_bytes(c.length, uint32_t(good.size() + 1), "Long"));
    dir.write("gazette.dat", good + big);

    auto door = at_browser(dir);  // "Long", the file's last, marked
    door->send("\r");
    ASSERT_TRUE(door->wait_row(6, c.message));
    EXPECT_NE(door->screen().row_text(5).find(c.title), std::string::npos);
    door->send("x");
    EXPECT_EQ(door->exit_code(), c.exit_code);

    DoorProcess check({build_path("news/gazette"), "-D", dir.file("DOOR.SYS"),
                       "-HANDLE", "3", "-CHECK"},
                      dir.path(), LineKind::socket, {"TERM=xterm"});
    EXPECT_EQ(check.wait_exit(), 0);
    std::string length = std::to_string(c.length);
    EXPECT_NE(
        check.child_stdout().find(
            "news: warning: article 1 (\"Long\"): its stream of " + length +
            " bytes is longer than the 65535 the door fetches (\"" + c.message +
            "\" ends the session)\n"),
        std::string::npos)
        << check.child_stdout();

    std::string verify =
        run_command(shell_quoted(build_path("tools/gazette-tool")) +
                    " verify --directory " + shell_quoted(dir.path()) +
                    "; echo \"[exit $?]\"");
    EXPECT_NE(verify.find("article 1 (\"Long\"): compressed length " + length +
                          " is more than the door fetches (65535)\n"),
              std::string::npos)
        << verify;
    EXPECT_NE(verify.find("2 articles, 1 bad\n[exit 1]"), std::string::npos)
        << verify;
  }
}

TEST(NewsFiles, StreamsThatDoNotDecodeAreReportedAndReadingGoesOn) {
  const char* message = "Error uncompressing data! Not a compressed format?";
  struct Case {
    const char* name;
    std::string stream;
  } cases[] = {
      {"plain text instead of a .Z stream", "Day~This was never compressed.~"},
      {"only the first magic byte", "\x1F"},
      {"an empty slice", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    set_up_door_dir(dir, {});
    dir.write("gazette.idx", index_record_bytes(uint32_t(c.stream.size()), 1, "Not packed"));
    dir.write("gazette.dat", c.stream);
    auto door = at_browser(dir);
    std::string browser = door->screen().text();
    door->send("\r");
    ASSERT_TRUE(door->wait_row(6, message));
    EXPECT_EQ(door->screen().row_text(6).substr(14, 50), message);  // column 15
    EXPECT_NE(door->screen().row_text(5).find(" Error in decompress "), std::string::npos);
    door->send("x");
    // Then the article is shown without a body: its headline alone.
    ASSERT_TRUE(door->wait_row(3, "Not packed"));
    door->settle();
    EXPECT_EQ(door->screen().text().find("never compressed"), std::string::npos);
    door->send("x");
    ASSERT_TRUE(door->wait([&] { return door->screen().text() == browser; }));
    EXPECT_TRUE(working_files(dir).empty());
    door->quit();
  }
}

TEST(NewsFiles, CorruptStreamShowsWhatDecodedBeforeItsLastFullPiece) {
  // Words "w0001 " ... : 2,048 bytes of text end with w0341 (the text starts
  // with "D~"). The stream is cut where about 2,500 bytes have decoded and
  // filled with 1 bits, codes beyond any the decoder knows: the piece of
  // 1,024 bytes under way is lost, and no message is shown.
  std::string text = "D~";
  for (int i = 1; i <= 900; ++i) {
    char w[8];
    std::snprintf(w, sizeof w, "w%04d ", i);
    text += w;
  }
  text += "~";
  std::string z = compress_text(text);
  size_t lo = 3, hi = z.size();
  while (lo + 1 < hi) {
    size_t mid = (lo + hi) / 2;
    (oracle_decode(z.substr(0, mid)).size() < 2500 ? lo : hi) = mid;
  }
  std::string corrupt = z.substr(0, hi) + std::string(64, '\xFF');
  ScratchDir dir;
  set_up_door_dir(dir, {});
  dir.write("gazette.idx", index_record_bytes(uint32_t(corrupt.size()), 1, "Corrupt"));
  dir.write("gazette.dat", corrupt);
  auto door = at_browser(dir);
  door->send("\r");
  ASSERT_TRUE(door->wait_row(22, " Hit any key "));
  door->send("x");
  ASSERT_TRUE(
      news_test::page_until(*door, [&] { return door->row_has(21, "w0341"); }));
  door->settle();
  EXPECT_NE(door->screen().row_text(21).find("w0337 w0338 w0339 w0340 w0341 "),
            std::string::npos);
  EXPECT_EQ(door->screen().text().find("w0342"), std::string::npos);
  EXPECT_EQ(door->screen().text().find("error"), std::string::npos);
  door->send("x");
  door->settle();
  door->quit();
}

TEST(NewsFiles, NarrowStreamFirstThenAWideOne) {
  // An article packed with 12-bit codes read first does not keep the
  // 16-bit articles after it from being read: the decoder's tables, sized
  // for the first stream, are made anew for a wider one.
  ScratchDir tmp;
  tmp.write("narrow", "Day~Twelve bit codes.~");
  std::string cmd = "compress -b 12 -c '" + tmp.file("narrow") + "' > '" +
                    tmp.file("narrow.Z") + "'";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1) << cmd;
  std::string narrow = tmp.read("narrow.Z");
  ASSERT_EQ(narrow.substr(0, 3), "\x1F\x9D\x8C");  // block mode, 12 bits
  std::string wide = compress_text("Day~Sixteen bit codes.~");
  ASSERT_EQ(wide.substr(0, 3), "\x1F\x9D\x90");
  ScratchDir dir;
  set_up_door_dir(dir, {});
  dir.write(
      "gazette.idx",
      index_record_bytes(uint32_t(wide.size()), uint32_t(narrow.size() + 1), "Wide") +
          index_record_bytes(uint32_t(narrow.size()), 1, "Narrow"));
  dir.write("gazette.dat", narrow + wide);
  auto door = at_browser(dir);
  for (const char* keys : {"\r", "d\r", "u\r"}) {
    SCOPED_TRACE(keys);
    door->send(keys);
    const char* shown =
        keys[0] == 'd' ? "Sixteen bit codes." : "Twelve bit codes.";
    ASSERT_TRUE(door->wait_row(5, shown));
    door->settle();
    EXPECT_EQ(door->screen().text().find("Not enough memory"),
              std::string::npos);
    door->send("x");
    door->settle();
  }
  door->quit();
}

TEST(NewsFiles, SlicesPositionsAndLargeArticles) {
  // Record order in the file: the big article, then two small ones sharing
  // the start of the data file (positions 0 and 1), then one at an offset
  // with another article's bytes right behind it. The browser lists them in
  // reverse.
  std::string big_text = "Day~" + random_words(65400, 72) + "END-OF-BIG~";
  ASSERT_LE(big_text.size(), 65535u);  // the longest text the tools write
  std::string big = compress_text(big_text);
  ASSERT_GT(big.size(), 40000u);
  std::string first = compress_text("Day~At the very start.~");
  std::string middle = compress_text("Day~In the middle.~");
  std::string data = first + middle + big;
  std::string index =
      index_record_bytes(uint32_t(big.size()), uint32_t(first.size() + middle.size() + 1), "Big") +
      index_record_bytes(uint32_t(first.size()), 0, "Position zero") +
      index_record_bytes(uint32_t(first.size()), 1, "Position one") +
      index_record_bytes(uint32_t(middle.size()), uint32_t(first.size() + 1), "Middle") +
      std::string(40, 'x');  // a partial record at the end is ignored
  ScratchDir dir;
  set_up_door_dir(dir, {});
  dir.write("gazette.idx", index);
  dir.write("gazette.dat", data);
  auto door = at_browser(dir);
  EXPECT_EQ(door->screen().row_text(5).substr(3, 3), "Big");
  EXPECT_EQ(door->screen().row_text(6).substr(3, 10), "          ");
  struct Open {
    const char* keys;
    const char* shown;
  } opens[] = {
      {"\r", "In the middle."},
      {"d\r", "At the very start."},
      {"d\r", "At the very start."},
  };
  for (const Open& o : opens) {
    door->send(o.keys);
    ASSERT_TRUE(door->wait_row(5, o.shown));
    door->settle();
    // One line: the frame closes on row 7. Bytes after the slice would have
    // been decoded into more.
    EXPECT_NE(door->screen().row_text(7).find('\xC0'), std::string::npos)
        << door->screen().text();
    door->send("x");
    door->settle();
  }
  // The big article: 900-odd lines scroll in and the last word arrives.
  door->send("d\r");
  ASSERT_TRUE(door->wait_row(22, " Hit any key "));
  door->send("x");
  ASSERT_TRUE(news_test::page_until(
      *door, [&] { return door->row_has(21, "END-OF-BIG"); }, 30000));
  door->send("x");
  door->settle();
  EXPECT_TRUE(working_files(dir).empty());
  door->quit();
}

TEST(NewsFiles, WorkingFilesArePrivateToEachNode) {
  // Links planted under the old fixed names are never followed, and no node
  // can see another's working files while it reads.
  ScratchDir victim_dir;
  victim_dir.write("victim", "untouched");
  std::vector<Story> stories;
  for (int i = 1; i <= 3; ++i) {
    std::string n = std::to_string(i);
    stories.push_back({"Node story " + n,
                       "Day~Story " + n + " " + random_words(20000, 30, i) + "end" + n + "~"});
  }
  ScratchDir dir;
  set_up_door_dir(dir, stories);
  ASSERT_EQ(symlink(victim_dir.file("victim").c_str(), dir.file("gazette.bin").c_str()), 0);
  ASSERT_EQ(symlink(victim_dir.file("victim").c_str(), dir.file("story.txt").c_str()), 0);
  std::vector<std::unique_ptr<Door>> doors;
  for (int node = 0; node < 3; ++node) doors.push_back(at_browser(dir));
  // Each node marks a different headline, then all press Enter together.
  for (int node = 0; node < 3; ++node) doors[node]->send(std::string(node, 'd'));
  for (int node = 0; node < 3; ++node) doors[node]->settle();
  for (int node = 0; node < 3; ++node) doors[node]->send("\r");
  for (int node = 0; node < 3; ++node) {
    std::string n = std::to_string(3 - node);  // the list is newest first
    ASSERT_TRUE(doors[node]->wait_row(22, " Hit any key ")) << node;
    EXPECT_NE(doors[node]->screen().text().find("Story " + n + " "), std::string::npos) << node;
  }
  EXPECT_EQ(working_files(dir), (std::vector<std::string>{"gazette.bin", "story.txt"}));
  for (int node = 0; node < 3; ++node) doors[node]->send("x");
  for (int node = 0; node < 3; ++node) {
    std::string n = std::to_string(3 - node);
    ASSERT_TRUE(news_test::page_until(
        *doors[node],
        [&] {
          return doors[node]->screen().text().find("end" + n) !=
                 std::string::npos;
        },
        15000))
        << node;
    doors[node]->send("x");
    doors[node]->settle();
    doors[node]->quit();
  }
  EXPECT_EQ(victim_dir.read("victim"), "untouched");
  struct stat st;
  EXPECT_EQ(lstat(dir.file("story.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the planted link is left alone";
  EXPECT_EQ(working_files(dir), (std::vector<std::string>{"gazette.bin", "story.txt"}));
}

TEST(NewsFiles, NamesAreFoundWithoutRegardToCase) {
  ScratchDir dir;
  set_up_door_dir(dir, {{"Shouted", "Day~Found under a DOS name.~"}});
  for (auto [from, to] : {std::pair{"gazette.idx", "GAZETTE.IDX"},
                          {"gazette.dat", "Gazette.Dat"},
                          {"instruct.txt", "INSTRUCT.TXT"}})
    ASSERT_EQ(std::rename(dir.file(from).c_str(), dir.file(to).c_str()), 0);
  auto door = at_browser(dir);
  door->send("\r");
  ASSERT_TRUE(door->wait_row(5, "Found under a DOS name."));
  door->send("x");
  door->settle();
  door->send("q");
  ASSERT_TRUE(door->wait_text("Select from the headlines"));
  door->settle();
  door->send("i");
  ASSERT_TRUE(door->wait_row(2, "how to read the news"));
  door->send("x");
  door->settle();
  door->send("q");
  EXPECT_EQ(door->exit_code(), 0);
}

// A news file that is not a regular file is the error window at once (a
// FIFO in gazette.idx's place once held the door in open() for ever), and
// at the exit standard error names the file, the directory and the reason.
TEST(NewsFiles, NewsFilesThatAreNotThereOrNotRegularAreReportedAtOnce) {
  struct Case {
    const char* name;
    const char* file;                  // replaced by |make|
    std::function<int(const std::string&)> make;
    const char* window;                // the error window's message
    const char* reason;                // after "<file> in <dir>"
  };
  const Case cases[] = {
      {"a FIFO as gazette.idx", "gazette.idx",
       [](const std::string& p) { return mkfifo(p.c_str(), 0644); },
       "Cannot open index file Gazette.idx", " is a FIFO, not a regular file"},
      {"a directory as gazette.dat", "gazette.dat",
       [](const std::string& p) { return mkdir(p.c_str(), 0755); },
       "Cannot open data file Gazette.dat", " is a directory, not a regular file"},
      {"no gazette.idx", "gazette.idx", [](const std::string&) { return 0; },
       "Cannot open index file Gazette.idx", ": No such file or directory"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ScratchDir dir;
    set_up_door_dir(dir, {{"A story", "Day~Text.~"}});
    ASSERT_EQ(std::remove(dir.file(test.file).c_str()), 0);
    ASSERT_EQ(test.make(dir.file(test.file)), 0);
    Door door(dir);
    ASSERT_TRUE(door.wait_row(23, "Hit any key"));
    door.send(" ");
    ASSERT_TRUE(door.wait_text(test.window));
    door.settle();
    door.send(" ");
    EXPECT_EQ(door.exit_code(10000), 2);
    EXPECT_NE(door.process().child_stdout().find(
                  std::string("Gazette: cannot open the news: ") + test.file +
                  " in " + dir.path() + test.reason + "\n"),
              std::string::npos)
        << door.process().child_stdout();
  }
}

// Control bytes in a headline from a crafted gazette.idx (BEL, ESC, CR,
// DEL) reach the caller as blanks, never as bytes that act on a terminal.
TEST(NewsFiles, ControlBytesInAHeadlineAreShownAsBlanks) {
  ScratchDir dir;
  set_up_door_dir(dir, {});
  std::string z = compress_text("Day~Body.~");
  dir.write("gazette.idx",
            index_record_bytes(uint32_t(z.size()), 1,
                               "Bell\x07" "Esc\x1b[2J" "Cr\r" "Del\x7f" "End"));
  dir.write("gazette.dat", z);
  auto door = at_browser(dir);
  EXPECT_NE(door->screen().text().find("->Bell Esc [2JCr Del End"),
            std::string::npos)
      << door->screen().text();
  EXPECT_EQ(door->process().output().find('\x07'), std::string::npos);
  EXPECT_EQ(door->process().output().find("Cr\r"), std::string::npos);
  door->quit();
}

// A small stream that decodes to far more than the 65,535 bytes any article
// of the tools holds: the article's text stops there (the working file
// never grows past it).
TEST(NewsFiles, AStreamDecodingPastTheLongestTextStopsThere) {
  std::string text = "Day~";
  while (text.size() < 3'000'000) text += std::string(70, 'a') + "\r\n";
  std::string z = compress_text(text + "~");
  ASSERT_LT(z.size(), 65535u);
  ScratchDir dir;
  set_up_door_dir(dir, {});
  dir.write("gazette.idx", index_record_bytes(uint32_t(z.size()), 1, "Bomb"));
  dir.write("gazette.dat", z);
  auto door = at_browser(dir);
  door->send("\r");
  ASSERT_TRUE(door->wait_row(22, " Hit any key "));
  // The article's text is the door's open working file (unlinked).
  off_t largest = -1;
  std::string fds = "/proc/" + std::to_string(door->process().pid()) + "/fd";
  for (const auto& entry : std::filesystem::directory_iterator(fds)) {
    std::error_code error;
    std::string target = std::filesystem::read_symlink(entry.path(), error);
    if (error || target.find("story.txt") == std::string::npos) continue;
    struct stat info;
    if (stat(entry.path().c_str(), &info) == 0)
      largest = std::max(largest, info.st_size);
  }
  EXPECT_EQ(largest, 65535);
  door->process().close_line();
  EXPECT_EQ(door->exit_code(), 1);
}

// A caller whose terminal stops reading: after 120 s of blocked output (1.2
// s on the test build's faster clock) the door drops the line, ends with
// exit code 1 and says why.
TEST(NewsFiles, ACallerWhoStopsReadingIsDropped) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  std::string body;
  for (int i = 1; i <= 2000; ++i)
    body += "Line " + std::to_string(i) + " of a long article" +
            std::string(50, '.') + "\r\n";
  ScratchDir dir;
  set_up_door_dir(dir, {{"Long", "Day~" + body + "~"}});
  DoorProcess door({build_path("news/gazette"), "-HANDLE", "3"}, dir.path(),
                   LineKind::socket, {"GAZETTE_TEST_CLOCK_SCALE=100"}, 4096);
  ASSERT_TRUE(door.wait_for("Hit any key"));
  door.send(" ");
  ASSERT_TRUE(door.wait_for("Select from the headlines"));
  // From here on nothing is read: pages of the article pile up.
  door.send("s\r");
  for (int i = 0; i < 100; ++i) door.send("x");
  // Waits for the door's end without reading (wait_exit reads the line).
  std::string stat_path = "/proc/" + std::to_string(door.pid()) + "/stat";
  for (int waited = 0; waited < 20000; waited += 20) {
    std::string stat = read_file(stat_path);
    std::size_t paren = stat.rfind(')');
    if (paren == std::string::npos || stat.compare(paren, 3, ") Z") == 0) break;
    usleep(20000);
  }
  EXPECT_EQ(door.wait_exit(1000), 1);
  EXPECT_NE(door.child_stdout().find("Gazette: the caller stopped reading\n"),
            std::string::npos)
      << door.child_stdout();
}

// The install's gazette.ANS and a sysop's gazette.ans beside it: one of them
// is never shown, and the sysop hears which.
TEST(NewsFiles, DisplayFilesDifferingOnlyInCaseAreNamed) {
  ScratchDir dir;
  set_up_door_dir(dir, {{"A story", "Day~Text.~"}});
  dir.write("gazette.ans", "The sysop's own title. Hit any key\r\n");
  Door door(dir);
  door.to_menu();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
  EXPECT_NE(door.process().child_stdout().find(
                "Gazette: gazette.ANS and gazette.ans differ only in case; "
                "gazette.ANS is the one shown\n"),
            std::string::npos)
      << door.process().child_stdout();
}

}  // namespace
