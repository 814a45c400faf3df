// Random reading from the caller's side: consecutive articles differ, each
// shows the article of its headline, and two sessions started together draw
// different sequences.
#include <gtest/gtest.h>

#include "tests/news_support.h"

namespace {

using news_test::Door;
using news_test::Story;

std::vector<Story> picks(int count) {
  std::vector<Story> stories;
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    stories.push_back({"Pick " + n, "Day~Body of pick " + n + " ends here.~"});
  }
  return stories;
}

// Sends |key| (which starts random reading or closes the article shown) and
// returns the number of the headline drawn next, after checking that its
// own article is shown under it; 0 when none showed.
int draw(Door& door, std::string_view key) {
  size_t before = door.process().output().size();
  door.send(key);
  bool shown = door.wait([&] {
    return door.process().output().find("ends here.", before) !=
           std::string::npos;
  });
  if (!shown) {
    ADD_FAILURE() << "no article after " << key << "; screen:\n"
                  << door.screen().text();
    return 0;
  }
  door.settle();
  // The window stands at the top left: the headline on row 2, the body on
  // row 4, both from column 4.
  std::string headline = door.screen().row_text(2).substr(3, 12);
  headline = headline.substr(0, headline.find(' ', 5));
  if (headline.rfind("Pick ", 0) != 0) {
    ADD_FAILURE() << "no headline; screen:\n" << door.screen().text();
    return 0;
  }
  std::string n = headline.substr(5);
  EXPECT_EQ(door.screen().row_text(4).substr(3, 24 + n.size()),
            "Body of pick " + n + " ends here.");
  return std::stoi(n);
}

TEST(NewsRandom, ConsecutiveArticlesDiffer) {
  for (int count : {2, 4}) {
    SCOPED_TRACE(count);
    ScratchDir dir;
    news_test::set_up_door_dir(dir, picks(count));
    Door door(dir);
    door.to_menu();
    int previous = draw(door, "r");
    for (int i = 0; i < 10; ++i) {
      int next = draw(door, " ");
      ASSERT_NE(next, 0);
      EXPECT_NE(next, previous) << "draw " << i;
      previous = next;
    }
    door.quit();
  }
}

TEST(NewsRandom, SessionsStartedTogetherDrawDifferently) {
  // Before, every draw within one second took the same headline, in every
  // session alike. Three draws each among 200 headlines: the same sequence
  // twice by chance is about one in eight million.
  ScratchDir dir;
  news_test::set_up_door_dir(dir, picks(200));
  Door first(dir), second(dir);
  first.to_menu();
  second.to_menu();
  std::vector<int> a, b;
  for (const char* key : {"r", " ", " "}) {
    a.push_back(draw(first, key));
    b.push_back(draw(second, key));
  }
  EXPECT_NE(a, b);
  first.quit();
  second.quit();
}

}  // namespace
