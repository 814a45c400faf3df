// The article viewer from the caller's side: window placement from the
// browser and in random reading, the first-page pause and the scroll-in, the
// window that cannot be framed, colours in the text, random reading to "q".
#include <gtest/gtest.h>

#include "tests/news_support.h"

namespace {

using news_test::body_of_lines;
using news_test::Door;
using news_test::line_word;
using news_test::Story;
using news_test::set_up_door_dir;

std::string at(VtScreen& s, int row, int column, size_t length) {
  return s.row_text(row).substr(column - 1, length);
}

class NewsViewer : public ::testing::Test {
 protected:
  // The door on the browser with |stories|, the first headline marked.
  void browse(const std::vector<Story>& stories) {
    set_up_door_dir(dir_, stories);
    door_ = std::make_unique<Door>(dir_);
    door_->to_menu();
    door_->send("s");
    ASSERT_TRUE(door_->wait_text("Movement Keys"));
    door_->settle();
    browser_ = screen().text();
  }
  void menu(const std::vector<Story>& stories) {
    set_up_door_dir(dir_, stories);
    door_ = std::make_unique<Door>(dir_);
    door_->to_menu();
    menu_ = screen().text();
  }
  VtScreen& screen() { return door_->screen(); }
  // Closes the viewer with |key| and checks that the browser is back as it was.
  void close_to_browser(std::string_view key = "x") {
    door_->send(key);
    ASSERT_TRUE(door_->wait([&] { return screen().text() == browser_; }))
        << "browser not restored:\n" << screen().text();
    EXPECT_TRUE(news_test::working_files(dir_).empty());
  }
  ScratchDir dir_;
  std::unique_ptr<Door> door_;
  std::string browser_, menu_;
};

TEST_F(NewsViewer, OneLineFromTheBrowser) {
  browse({{"Old news", "Day~Not this one~"},
          {"Greeting", "Mon 1 Jan~Hello world~tail"}});
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(5, "Hello world"));
  door_->settle();
  VtScreen& s = screen();
  // Width 16: left 32, right 48, top 2, bottom 7.
  EXPECT_EQ(s.character(2, 32), 0xDA);
  EXPECT_EQ(s.character(2, 48), 0xBF);
  EXPECT_EQ(s.character(7, 32), 0xC0);
  EXPECT_EQ(s.character(7, 48), 0xD9);
  EXPECT_EQ(s.attribute(2, 32), 0x07);
  EXPECT_EQ(at(s, 3, 35, 8), "Greeting");
  EXPECT_EQ(s.attribute(3, 35), 0x0F);
  EXPECT_EQ(at(s, 5, 35, 11), "Hello world");
  EXPECT_EQ(s.attribute(5, 35), 0x07);
  EXPECT_EQ(s.text().find("tail"), std::string::npos);
  EXPECT_EQ(s.text().find("Hit any key"), std::string::npos);
  close_to_browser();
  // The marker stays: Enter again shows the same article.
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(5, "Hello world"));
  close_to_browser();
  door_->quit();
}

TEST_F(NewsViewer, SeventeenLinesPauseOnce) {
  browse({{"Seventeen", "Day~" + body_of_lines(17) + "~"}});
  door_->send("\r");
  // Width 41: left 19, the lines from column 22, rows 5 to 21.
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  VtScreen& s = screen();
  EXPECT_EQ(at(s, 22, 20, 13), " Hit any key ");
  EXPECT_EQ(s.attribute(22, 21), 0x30);  // black on cyan
  EXPECT_EQ(at(s, 5, 22, 36), line_word(1));
  EXPECT_EQ(at(s, 21, 22, 36), line_word(17));
  EXPECT_EQ(s.character(23, 19), 0xC0);  // the frame stands on row 23
  EXPECT_EQ(s.character(23, 60), 0xD9);
  door_->send("x");
  ASSERT_TRUE(door_->wait([&] { return !door_->row_has(22, "Hit any key"); }));
  door_->settle();
  EXPECT_EQ(at(s, 21, 22, 36), line_word(17));
  EXPECT_EQ(at(s, 3, 22, 9), "Seventeen");
  close_to_browser();
  door_->quit();
}

TEST_F(NewsViewer, ThirtyLinesScrollInAfterThePause) {
  browse({{"Thirty", "Day~" + body_of_lines(30) + "~"}});
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(22, " Hit any key "));
  EXPECT_EQ(at(screen(), 21, 22, 36), line_word(17));
  door_->send("x");
  ASSERT_TRUE(door_->wait_row(21, line_word(30)));
  door_->settle();
  VtScreen& s = screen();
  EXPECT_EQ(at(s, 22, 20, 40), std::string(40, ' '));  // row 22 blank
  EXPECT_EQ(at(s, 3, 22, 36), line_word(12));          // the headline is gone
  for (int row = 3; row <= 22; ++row)
    EXPECT_EQ(at(s, row, 20, 40).find("Thirty"), std::string::npos) << row;
  EXPECT_EQ(s.character(3, 19), 0xB3);  // the frame does not move
  EXPECT_EQ(s.character(23, 60), 0xD9);
  close_to_browser();
  door_->quit();
}

TEST_F(NewsViewer, LineTooWideForAWindow) {
  std::string wide(74, 'W');
  browse({{"Wide", "Day~" + wide + "~"}});
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(6, "Cannot create Display window"));
  EXPECT_NE(screen().row_text(5).find(" Open window error "), std::string::npos);
  door_->send("x");
  // Drawn without a frame from column 3 (left would have been 0).
  ASSERT_TRUE(door_->wait_row(5, wide));
  EXPECT_EQ(at(screen(), 5, 3, 74), wide);
  EXPECT_EQ(at(screen(), 3, 3, 4), "Wide");
  door_->send("x");
  door_->settle();
  EXPECT_TRUE(news_test::working_files(dir_).empty());
  door_->quit();
}

TEST_F(NewsViewer, ColourDescriptionsInTheText) {
  browse({{"Colours", "Day~plain `bright red on blue`RED`grey` back~"}});
  door_->send("\r");
  ASSERT_TRUE(door_->wait_text("plain RED back"));
  door_->settle();
  VtScreen& s = screen();
  size_t col = s.row_text(5).find("RED") + 1;
  EXPECT_EQ(s.attribute(5, int(col)), 0x1C);
  EXPECT_EQ(s.attribute(5, int(col) + 4), 0x07);
  close_to_browser();
  door_->quit();
}

TEST_F(NewsViewer, ArticleWithoutBodyShowsItsHeadline) {
  browse({{"Only a headline", "no separator at all"}});
  door_->send("\r");
  ASSERT_TRUE(door_->wait_row(3, "Only a headline"));
  door_->settle();
  // The window is sized to the headline: 15 characters, left 30.
  EXPECT_EQ(screen().character(2, 30), 0xDA);
  EXPECT_EQ(screen().character(6, 50), 0xD9);
  EXPECT_EQ(screen().text().find("separator"), std::string::npos);
  close_to_browser();
  door_->quit();
}

TEST_F(NewsViewer, RandomReadingUntilQ) {
  menu({{"Greeting", "Mon 1 Jan~Hello world~tail"}});
  door_->send("r");
  ASSERT_TRUE(door_->wait_row(4, "Hello world"));
  door_->settle();
  VtScreen& s = screen();
  // Top left: left 1, top 1, right 17, bottom 7.
  EXPECT_EQ(s.character(1, 1), 0xDA);
  EXPECT_EQ(s.character(7, 17), 0xD9);
  EXPECT_EQ(at(s, 2, 4, 8), "Greeting");
  EXPECT_EQ(at(s, 4, 4, 11), "Hello world");
  // The help window beside it.
  EXPECT_NE(s.row_text(8).find(" Random Help "), std::string::npos);
  EXPECT_EQ(at(s, 10, 61, 10), "Any key to");
  EXPECT_EQ(s.attribute(10, 61), 0x1C);
  EXPECT_EQ(s.attribute(10, 64), 0x17);
  EXPECT_EQ(at(s, 12, 61, 9), "continue!");
  EXPECT_EQ(at(s, 14, 61, 4), "Quit");
  // Any other key shows the next article at once; "q" ends it.
  std::string before = door_->process().output();
  door_->send("x");
  ASSERT_TRUE(door_->wait([&] { return door_->process().output().size() > before.size(); }));
  ASSERT_TRUE(door_->wait_row(4, "Hello world"));
  door_->settle();
  door_->send("q");
  ASSERT_TRUE(door_->wait([&] { return s.text() == menu_; }))
      << "main screen not restored:\n" << s.text();
  // "Q" ends it as well.
  door_->send("r");
  ASSERT_TRUE(door_->wait_row(4, "Hello world"));
  door_->send("Q");
  ASSERT_TRUE(door_->wait([&] { return s.text() == menu_; }));
  EXPECT_TRUE(news_test::working_files(dir_).empty());
  door_->send("q");
  EXPECT_EQ(door_->exit_code(), 0);
}

TEST_F(NewsViewer, RandomPickShowsTheArticleOfItsHeadline) {
  std::vector<Story> stories;
  for (int i = 1; i <= 5; ++i) {
    std::string n = std::to_string(i);
    stories.push_back({"Pick " + n, "Day~Body of pick " + n + "~"});
  }
  menu(stories);
  door_->send("r");
  ASSERT_TRUE(door_->wait_text("Body of pick "));
  door_->settle();
  std::string headline = at(screen(), 2, 4, 6);
  std::string body = at(screen(), 4, 4, 14);
  ASSERT_EQ(headline.substr(0, 5), "Pick ");
  EXPECT_EQ(body, "Body of pick " + headline.substr(5, 1));
  door_->send("q");
  door_->settle();
  door_->send("q");
  EXPECT_EQ(door_->exit_code(), 0);
}

// Left waiting in an article, the caller is warned in a box of its own over
// the middle rows, not at the cursor inside the article; the next key takes
// the box away and gives back what it covered. The session's clock runs ten
// times faster: the warning comes after 19 seconds.
TEST(NewsViewerIdle, InactivityWarningStandsInABoxOfItsOwn) {
#ifdef NDEBUG
  GTEST_SKIP() << "the fast test clock exists in debug builds only";
#endif
  ScratchDir dir;
  news_test::set_up_door_dir(dir,
                             {{"Seventeen", "Day~" + body_of_lines(17) + "~"}});
  Door door(dir, LineKind::socket, {}, {"GAZETTE_TEST_CLOCK_SCALE=10"});
  door.to_menu();
  door.send("s");
  ASSERT_TRUE(door.wait_text("Movement Keys"));
  door.send("\r");
  ASSERT_TRUE(door.wait_row(22, " Hit any key "));
  door.settle();
  VtScreen& s = door.screen();
  std::vector<std::string> before;
  for (int row = 1; row <= 24; ++row) before.push_back(s.row_text(row));
  ASSERT_TRUE(door.wait_row(12,
                            "WARNING: Inactivity timeout in 10 seconds, "
                            "press a key now to remain online.",
                            30000));
  EXPECT_EQ(s.character(11, 2), 0xDA);
  EXPECT_EQ(s.character(13, 79), 0xD9);
  for (int row : {10, 14, 21, 22})
    EXPECT_EQ(s.row_text(row), before[size_t(row - 1)]) << "row " << row;
  door.send("x");
  ASSERT_TRUE(door.wait([&] { return !door.row_has(12, "WARNING"); }));
  door.settle();
  for (int row = 1; row <= 21; ++row)
    EXPECT_EQ(s.row_text(row), before[size_t(row - 1)]) << "row " << row;
  EXPECT_EQ(door.process().output().find("\n\rWARNING"), std::string::npos);
  door.send("x");
  door.quit();
}

}  // namespace
