// The rule for an article's slice of gazette.dat: where the stream starts,
// the lengths the door fetches and what it makes of the others.
#include "newsfile/article_slice.h"

#include <gtest/gtest.h>

namespace {

// Each row gives the three inputs and the answer expected. The start is the position less one:
// position 1001 starts at byte 1000, so 10 bytes end at 1010, which a file of 1010 bytes just
// holds and one of 1009 does not.
TEST(ArticleSlice, WhatTheDoorMakesOfEachSlice) {
  struct Case {
    const char* name;
    uint32_t length;
    uint32_t data_position;
    uint64_t data_size;
    ArticleSlice slice;
  };
  // Rows with a length above 65535 pin the order of the tests: 0xFFFFFFF0 bytes in a file of 100
  // are too_long, not outside. An empty slice past the end is outside, as the end is tested before
  // emptiness.
  const Case cases[] = {
      {"position 0 reads from the start", 10, 0, 10, ArticleSlice::ok},
      {"position 1 reads from the start too", 10, 1, 10, ArticleSlice::ok},
      {"position 1001 starts at byte 1000", 10, 1001, 1010, ArticleSlice::ok},
      {"one byte past the end", 10, 1001, 1009, ArticleSlice::outside},
      {"the longest the door fetches", 65535, 1, 65535, ArticleSlice::ok},
      {"one more, its bytes all there", 65536, 1, 200000,
       ArticleSlice::unallocatable},
      {"70000, its bytes all there", 70000, 1, 200000, ArticleSlice::too_long},
      {"a 16-bit length would fit, the 32-bit one does not", 0x10000 + 10, 1,
       200000, ArticleSlice::too_long},
      {"4 GB", 0xFFFFFFF0u, 1, 100, ArticleSlice::too_long},
      {"empty", 0, 1, 100, ArticleSlice::empty},
      {"empty, past the end", 0, 102, 100, ArticleSlice::outside},
      {"the furthest position there is", 1, 0xFFFFFFFFu, 0xFFFFFFFFull,
       ArticleSlice::ok},
  };
  for (const Case& c : cases)
    EXPECT_EQ(article_slice_check(c.length, c.data_position, c.data_size),
              c.slice)
        << c.name;
}

TEST(ArticleSlice, PositionsAreOffsetsPlusOne) {
  // Offset 0xFFFFFFFE becomes position 0xFFFFFFFF; one more would wrap to 0.
  for (uint64_t offset :
       {uint64_t(0), uint64_t(999), article_max_stream_offset}) {
    EXPECT_EQ(article_stream_offset(article_data_position(offset)), offset);
  }
  // The round trip cannot reach position 0, so it is tested by itself.
  EXPECT_EQ(article_stream_offset(0), 0u);
  EXPECT_EQ(article_data_position(999), 1000u);
}

}  // namespace
