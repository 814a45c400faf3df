// The random pick and the read error on the working file.
#include "news/retrieval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

TEST(Retrieval, RandomPick) {
  // The same second gives the same headline; over many seconds every
  // headline comes up, the first included.
  EXPECT_EQ(retrieval_random_index(1000, 5), retrieval_random_index(1000, 5));
  std::set<int32_t> seen;
  for (int64_t s = 0; s < 200; ++s) {
    int32_t i = retrieval_random_index(s, 5);
    ASSERT_GE(i, 0);
    ASSERT_LT(i, 5);
    seen.insert(i);
  }
  EXPECT_EQ(seen.size(), 5u);
  // Beyond 32,768 headlines the later ones are reachable too.
  bool high = false;
  for (int64_t s = 0; s < 200 && !high; ++s) {
    int32_t i = retrieval_random_index(s, 40000);
    ASSERT_LT(i, 40000);
    high = i >= 32768;
  }
  EXPECT_TRUE(high);
  EXPECT_EQ(retrieval_random_index(12345, 1), 0);
}

TEST(RetrievalDeathTest, ReadErrorEndsWithStatus255) {
  // Reading a directory's stream fails with a real read error.
  EXPECT_EXIT(
      {
        retrieval_set_temp_for_test(std::fopen(".", "rb"));
        read_temp_byte();
      },
      ::testing::ExitedWithCode(255), "Read error: Is a directory");
}

TEST(Retrieval, ByteSourceEnds) {
  FILE* f = std::tmpfile();
  std::fputs("\x1F\xFF", f);
  std::rewind(f);
  retrieval_set_temp_for_test(f);
  EXPECT_EQ(read_temp_byte(), 0x1F);
  EXPECT_EQ(read_temp_byte(), 0xFF);
  EXPECT_EQ(read_temp_byte(), -1);
  EXPECT_EQ(read_temp_byte(), -1);
  retrieval_set_temp_for_test(nullptr);
  std::fclose(f);
}
