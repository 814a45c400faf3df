// Long articles from the caller's side: an article longer than the first page
// and one window of scroll-in pauses at every window-full, so every line
// stands on the screen while the door waits for a key (for ANSI callers on
// libvterm, for AVATAR callers on a small AVATAR screen of the test's own);
// one that fits is sent byte for byte as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

#include "tests/news_support.h"

namespace {

using news_test::body_of_lines;
using news_test::Door;
using news_test::line_word;
using news_test::Story;

// The numbers of the article lines (line_word) on the screen.
std::set<int> lines_on_screen(VtScreen& s) {
  std::set<int> seen;
  for (int row = 1; row <= 23; ++row) {
    std::string text = s.row_text(row);
    for (size_t at = text.find("Line"); at != std::string::npos;
         at = text.find("Line", at + 1)) {
      int n = std::atoi(text.c_str() + at + 4);
      if (n > 0 && text.compare(at, 36, line_word(n)) == 0) seen.insert(n);
    }
  }
  return seen;
}

// Presses a key at every " Hit any key " until the door waits without one
// (the article's end) or |quit_at| prompts have been answered with "q".
// Returns the lines that stood on the screen at each wait, page by page.
// |check| looks at the screen of each wait (numbered from 1).
std::vector<std::set<int>> read_pages(
    Door& door, int quit_at = 0,
    const std::function<void(VtScreen&, int)>& check = nullptr) {
  std::vector<std::set<int>> pages;
  for (int prompt = 1;; ++prompt) {
    door.settle();
    pages.push_back(lines_on_screen(door.screen()));
    if (check) check(door.screen(), prompt);
    if (!door.row_has(22, " Hit any key ")) return pages;
    if (prompt == quit_at) {
      door.send("q");
      return pages;
    }
    size_t before = door.process().output().size();
    door.send("x");
    EXPECT_TRUE(
        door.wait([&] { return door.process().output().size() > before; }));
    if (pages.size() > 20) {
      ADD_FAILURE() << "no end of the article";
      return pages;
    }
  }
}

void expect_every_line_seen(const std::vector<std::set<int>>& pages,
                            int count) {
  std::set<int> all;
  for (const auto& page : pages) all.insert(page.begin(), page.end());
  for (int n = 1; n <= count; ++n)
    EXPECT_TRUE(all.count(n)) << "line " << n << " never stood on the screen";
}

// The characters an AVATAR/0 terminal shows for |bytes| (no AVATAR terminal
// is packaged to read them back): text, CR, LF, BS, form feed, the kit's
// AVATAR commands (colour, cursor moves, clear to end of line, area clear,
// area scroll) and the repeat command. Colours are not kept.
class AvatarScreen {
 public:
  AvatarScreen() { clear(); }
  void feed(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      auto arg = [&](size_t k) {
        return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k])
                                    : 0;
      };
      if (c == 0x16) {
        unsigned char command = arg(1);
        i += 1;
        switch (command) {
          case 0x01:
            i += 1;
            break;  // colour
          case 0x03:
            row_ = std::max(1, row_ - 1);
            break;
          case 0x04:
            row_ = std::min(25, row_ + 1);
            break;
          case 0x05:
            column_ = std::max(1, column_ - 1);
            break;
          case 0x06:
            column_ = std::min(80, column_ + 1);
            break;
          case 0x07:
            for (int col = column_; col <= 80; ++col) at(row_, col) = ' ';
            break;
          case 0x08:
            row_ = arg(1), column_ = arg(2);
            i += 2;
            break;
          case 0x0A:
          case 0x0B: {
            int lines = arg(1), top = arg(2), left = arg(3), bottom = arg(4),
                right = arg(5);
            i += 5;
            for (int n = 0; n < lines; ++n)
              scroll(command == 0x0A, top, left, bottom, right);
            break;
          }
          case 0x0C: {
            int rows = arg(2), columns = arg(3);
            i += 3;
            for (int r = row_; r < row_ + rows && r <= 25; ++r)
              for (int col = column_; col < column_ + columns && col <= 80;
                   ++col)
                at(r, col) = ' ';
            break;
          }
          default:
            break;
        }
      } else if (c == 0x19) {
        for (int n = 0; n < arg(2); ++n) put(char(arg(1)));
        i += 2;
      } else if (c == 0x0C) {
        clear();
      } else if (c == '\r') {
        column_ = 1;
      } else if (c == '\n') {
        if (row_ < 25) ++row_;
      } else if (c == '\b') {
        column_ = std::max(1, column_ - 1);
      } else if (c >= 0x20 || c == 0) {
        if (c) put(char(c));
      }
    }
  }
  // Row |row|'s 80 characters.
  std::string row_text(int row) const { return rows_[size_t(row - 1)]; }

 private:
  void clear() {
    rows_.assign(25, std::string(80, ' '));
    row_ = column_ = 1;
  }
  char& at(int row, int column) {
    return rows_[size_t(row - 1)][size_t(column - 1)];
  }
  void put(char c) {
    if (column_ > 80) {
      column_ = 1;
      if (row_ < 25) ++row_;
    }
    at(row_, column_++) = c;
  }
  void scroll(bool up, int top, int left, int bottom, int right) {
    if (up) {
      for (int r = top; r < bottom; ++r)
        for (int col = left; col <= right; ++col) at(r, col) = at(r + 1, col);
      for (int col = left; col <= right; ++col) at(bottom, col) = ' ';
    } else {
      for (int r = bottom; r > top; --r)
        for (int col = left; col <= right; ++col) at(r, col) = at(r - 1, col);
      for (int col = left; col <= right; ++col) at(top, col) = ' ';
    }
  }
  std::vector<std::string> rows_;
  int row_ = 1, column_ = 1;
};

class NewsPaging : public ::testing::Test {
 protected:
  void start(const std::vector<Story>& stories) {
    news_test::set_up_door_dir(dir_, stories);
    door_ = std::make_unique<Door>(dir_);
    door_->to_menu();
    menu_ = door_->screen().text();
  }
  ScratchDir dir_;
  std::unique_ptr<Door> door_;
  std::string menu_;
};

TEST_F(NewsPaging, SeventyLinesFromTheBrowser) {
  start({{"Seventy", "Day~" + body_of_lines(70) + "~"}});
  door_->send("s");
  ASSERT_TRUE(door_->wait_text("Movement Keys"));
  door_->settle();
  std::string browser = door_->screen().text();
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  // After the first page, rows 3 to 21 hold 19 lines in order, as
  // scrolling would leave them, and nothing else is left in the window.
  auto window_full = [](VtScreen& s, int page) {
    if (page == 1) return;
    int first = std::atoi(s.row_text(3).c_str() + 25);
    for (int r = 0; r < 19; ++r)
      EXPECT_EQ(s.row_text(3 + r).substr(19, 40),
                "  " + line_word(first + r) + "  ")
          << "page " << page << " row " << 3 + r;
  };
  std::vector<std::set<int>> pages = read_pages(*door_, 0, window_full);
  // The first page as before (lines 1-17 under the headline), then windows
  // of 19 lines (rows 3-21), the last one ending with line 70 on row 21.
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0], std::set<int>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                     14, 15, 16, 17}));
  EXPECT_EQ(*pages[1].begin(), 18);
  EXPECT_EQ(*pages[1].rbegin(), 36);
  EXPECT_EQ(*pages[2].rbegin(), 55);
  expect_every_line_seen(pages, 70);
  VtScreen& s = door_->screen();
  EXPECT_EQ(s.row_text(21).substr(21, 36), line_word(70));
  EXPECT_EQ(s.row_text(3).substr(21, 36), line_word(52));
  EXPECT_EQ(s.row_text(22).substr(19, 40), std::string(40, ' '));
  EXPECT_EQ(s.character(3, 19), 0xB3);  // the frame stays
  EXPECT_EQ(s.character(23, 60), 0xD9);
  door_->send("x");
  ASSERT_TRUE(door_->wait([&] { return s.text() == browser; }))
      << "browser not restored:\n"
      << s.text();
  door_->quit();
}

TEST_F(NewsPaging, RandomReadingPagesAndQuitsAtALaterPrompt) {
  start({{"Seventy", "Day~" + body_of_lines(70) + "~"}});
  door_->send("r");
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  // Read to the end: the first page holds 18 lines, the windows 20.
  std::vector<std::set<int>> pages = read_pages(*door_);
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(*pages[0].rbegin(), 18);
  EXPECT_EQ(*pages[1].rbegin(), 38);
  EXPECT_EQ(*pages[2].rbegin(), 58);
  EXPECT_EQ(*pages[3].rbegin(), 70);
  expect_every_line_seen(pages, 70);
  EXPECT_EQ(door_->screen().row_text(21).substr(3, 36), line_word(70));
  // Any key brings the next article; "q" at its second prompt ends the
  // article and random reading with it.
  door_->send("x");
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  door_->settle();
  ASSERT_EQ(*lines_on_screen(door_->screen()).rbegin(), 18);
  read_pages(*door_, 2);
  ASSERT_TRUE(door_->wait([&] { return door_->screen().text() == menu_; }))
      << "main screen not restored:\n"
      << door_->screen().text();
  EXPECT_TRUE(news_test::working_files(dir_).empty());
  door_->send("q");
  EXPECT_EQ(door_->exit_code(), 0);
}

// A 30-line article fits the first page and one window of scroll-in: the
// bytes from Enter to the browser's return are those the door always sent.
TEST_F(NewsPaging, ThirtyLinesSendTheSameBytes) {
  start({{"Thirty", "Day~" + body_of_lines(30) + "~"}});
  door_->send("s");
  ASSERT_TRUE(door_->wait_text("Movement Keys"));
  door_->settle();
  std::string browser = door_->screen().text();
  size_t from = door_->process().output().size();
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  door_->settle();
  door_->send("x");
  ASSERT_TRUE(door_->wait_row(21, line_word(30)));
  door_->settle();
  door_->send("x");
  ASSERT_TRUE(door_->wait([&] { return door_->screen().text() == browser; }));
  door_->settle();
  std::string sent = door_->process().output().substr(from);
  std::string expected = news_test::read_file(
      source_path("tests/fixtures/viewer/thirty_lines.ans"));
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(sent == expected)
      << "the 30-line article's bytes changed (" << sent.size()
      << " bytes, were " << expected.size() << ")";
  door_->quit();
}

// An AVATAR caller: the window-fulls after the first come scrolled in or
// rewritten, whichever is shorter for the line (the last, with few new
// lines, scrolls), and each stands whole at its pause.
TEST(NewsPagingAvatar, EveryWindowFullStandsWhole) {
  ScratchDir dir;
  news_test::set_up_door_dir(dir,
                             {{"Seventy", "Day~" + body_of_lines(70) + "~"}});
  std::remove(dir.file("DOOR.SYS").c_str());
  dir.write("DOOR32.SYS",
            "2\r\n3\r\n38400\r\nGazette Test BBS\r\n12\r\nJane Doe\r\n"
            "JaneD\r\n50\r\n45\r\n2\r\n1\r\n");  // emulation 2: AVATAR
  Door door(dir);
  ASSERT_TRUE(door.process().wait_for("Hit any key"));
  door.send(" ");
  ASSERT_TRUE(door.process().wait_for("Select from the headlines"));
  door.settle();
  door.send("s");
  ASSERT_TRUE(door.process().wait_for("Movement Keys"));
  door.settle();
  door.send("\r");
  int last_shown = 0;
  for (int page = 1; page <= 10; ++page) {
    ASSERT_TRUE(door.process().wait_for(page < 4 ? " Hit any key " : "Line70"));
    door.settle();
    AvatarScreen screen;
    screen.feed(door.process().output());
    // Rows 5-21 on the first page, rows 3-21 after it: consecutive lines.
    const int first_row = page == 1 ? 5 : 3;
    const int first = std::atoi(screen.row_text(first_row).c_str() + 25);
    for (int row = first_row; row <= 21; ++row)
      EXPECT_EQ(screen.row_text(row).substr(19, 40),
                "  " + line_word(first + row - first_row) + "  ")
          << "page " << page << " row " << row;
    last_shown = first + 21 - first_row;
    if (last_shown == 70) {
      EXPECT_EQ(page, 4);
      EXPECT_EQ(screen.row_text(22).substr(19, 40), std::string(40, ' '));
      break;
    }
    door.send("x");
  }
  EXPECT_EQ(last_shown, 70);
  // The last window-full (15 new lines) came scrolled in.
  EXPECT_NE(door.process().output().find("\x16\x0a\x01\x03\x14\x16\x3b"),
            std::string::npos);
  door.send("x");
  door.settle();
  door.send("q");  // the browser's quit, then the menu's
  door.settle();
  door.send("q");
  EXPECT_EQ(door.exit_code(), 0);
}

}  // namespace
