// The read error on the working file, and the byte source's end.
#include "news/retrieval.h"

#include <gtest/gtest.h>

#include <cstdio>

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
