// The random pick: where a draw lands, no repeat, every headline reachable
// (also beyond 32,768), and the session's sequence.
#include "news/random_pick.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

TEST(RandomPick, WhereADrawLands) {
  struct Case {
    uint64_t draw;
    int32_t count;
    int32_t previous;
    int32_t pick;
  } cases[] = {
      {0, 1, -1, 0},  // one headline: always it, also again
      {12345, 1, 0, 0},
      {99, 0, -1, 0},
      {0, 5, -1, 0},  // no previous pick: draw modulo count
      {7, 5, -1, 2},
      {4, 5, -1, 4},
      {0, 5, 0, 1},  // the previous pick is stepped over
      {0, 5, 3, 0},
      {2, 5, 3, 2},
      {3, 5, 3, 4},
      {7, 5, 4, 3},  // 7 % 4
      {0, 2, 0, 1},  // two headlines alternate
      {1, 2, 0, 1},
      {5, 2, 1, 0},
      {70000, 70001, -1, 70000},  // beyond 32,768, directly
      {70000, 70001, 12, 0},      // 70000 % 70000, below the previous
      {(uint64_t(1) << 40) + 5, 100000, -1,
       27781},       // the draw's high bits count
      {9, 5, 7, 4},  // a previous outside the list is no previous
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.draw << " among " << c.count << " after " << c.previous);
    EXPECT_EQ(random_pick_index(c.draw, c.count, c.previous), c.pick);
  }
}

TEST(RandomPick, EveryOtherHeadlineCanComeUp) {
  for (int32_t count : {2, 3, 5, 32768, 32769, 40000, 100000}) {
    for (int32_t previous : {-1, 0, count / 2, count - 1}) {
      SCOPED_TRACE(::testing::Message() << count << " after " << previous);
      std::vector<bool> seen(size_t(count), false);
      int32_t others = previous < 0 ? count : count - 1;
      // Consecutive draws cover the pick's range once each.
      for (uint64_t draw = 0; draw < uint64_t(others); ++draw) {
        int32_t pick =
            random_pick_index(draw + uint64_t(others) * 977, count, previous);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, count);
        ASSERT_NE(pick, previous);
        ASSERT_FALSE(seen[size_t(pick)]) << pick;
        seen[size_t(pick)] = true;
      }
    }
  }
}

TEST(RandomPick, SessionSequence) {
  // One sequence drawn on and on: no repeat in a row, every headline of a
  // large list reachable, the first and the last included, and the same seed
  // gives the same sequence while another gives another.
  random_pick_seed_for_test(1);
  std::vector<int32_t> first;
  int32_t last = -1;
  for (int i = 0; i < 1000; ++i) {
    int32_t pick = random_pick_next(3);
    ASSERT_NE(pick, last);
    last = pick;
    first.push_back(pick);
  }
  EXPECT_EQ(std::set<int32_t>(first.begin(), first.end()).size(), 3u);
  random_pick_seed_for_test(1);
  for (int32_t pick : first) ASSERT_EQ(random_pick_next(3), pick);
  random_pick_seed_for_test(2);
  std::vector<int32_t> second;
  for (size_t i = 0; i < first.size(); ++i)
    second.push_back(random_pick_next(3));
  EXPECT_NE(first, second);

  random_pick_seed_for_test(3);
  bool low = false, high = false;
  for (int i = 0; i < 20000 && !(low && high); ++i) {
    int32_t pick = random_pick_next(50000);
    low = low || pick < 16;
    high = high || pick >= 49984;
  }
  EXPECT_TRUE(low && high);
}
