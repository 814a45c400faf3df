// Loading gazette.idx into the headline list.
#include "news/index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/testlib/testlib.h"

namespace {

// Checks how the index loader turns the bytes of gazette.idx into the headline list. A test packs
// raw records, and load writes them to a scratch directory, runs the real load_index there and
// returns the headlines in list order. The list stays in its global afterwards, so that a test can
// inspect the nodes, until the fixture's TearDown frees it. A test that loads twice calls TearDown
// in between, since each load creates a new list.
std::string record(uint32_t length, uint32_t position, std::string headline) {
  unsigned char bytes[index_record_size] = {};
  index_write_u32(bytes + 0, 0xDEADBEEF);
  index_write_u32(bytes + 4, length);
  index_write_u32(bytes + 8, position);
  std::memcpy(bytes + 12, headline.data(),
              std::min(headline.size(), size_t(headline_field_size)));
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// Runs load_index in a scratch directory holding |index| as gazette.idx and
// returns the headlines in list order.
std::vector<std::string> load(const std::string& index) {
  ScratchDir dir;
  dir.write("gazette.idx", index);
  char old[4096];
  EXPECT_NE(getcwd(old, sizeof old), nullptr);
  EXPECT_EQ(chdir(dir.path().c_str()), 0);
  load_index();
  // Goes back before the scratch directory object is destroyed, so that the process does not stay
  // inside it.
  EXPECT_EQ(chdir(old), 0);
  std::vector<std::string> headlines;
  for (void* e = list_first(headline_list); e; e = list_next(e))
    headlines.emplace_back(static_cast<IndexRecord*>(e)->headline);
  EXPECT_EQ(record_count, int32_t(headlines.size()));
  // Each record is inserted at the front, so the last one decoded is both the current headline and
  // the head.
  EXPECT_EQ(current_headline, list_first(headline_list));
  return headlines;
}

class Index : public ::testing::Test {
 protected:
  void TearDown() override {
    if (headline_list) list_destroy(headline_list, list_free_node);
    headline_list = nullptr;
    current_headline = nullptr;
  }
};

TEST_F(Index, FileOrderReversedPartialRecordIgnored) {
  std::string file = record(10, 1, "r1") + record(20, 11, "r2") +
                     record(30, 31, "r3") + std::string(40, 'x');
  EXPECT_EQ(load(file), (std::vector<std::string>{"r3", "r2", "r1"}));
  auto* last = static_cast<IndexRecord*>(list_last(headline_list));
  EXPECT_EQ(last->compressed_length, 10u);
  EXPECT_EQ(last->data_position, 1u);
  EXPECT_EQ(last->reserved, 0xDEADBEEFu);
}

TEST_F(Index, EmptyAndShortFilesGiveAnEmptyList) {
  EXPECT_TRUE(load("").empty());
  TearDown();
  // A record takes 12 + 81 = 93 bytes, so 92 bytes hold no whole one.
  EXPECT_TRUE(load(std::string(92, 'x')).empty());
}

TEST_F(Index, HeadlineField) {
  std::string eighty(80, 'h');
  std::string after_nul = std::string("abc") + '\0' + "hidden";
  std::string no_nul(81, 'n');  // the whole field, no terminator
  std::vector<std::string> got =
      load(record(1, 1, eighty) + record(1, 1, after_nul) + record(1, 1, no_nul));
  EXPECT_EQ(got, (std::vector<std::string>{std::string(80, 'n'), "abc", eighty}));
  auto* r = static_cast<IndexRecord*>(list_next(list_first(headline_list)));
  // Index 3 is the NUL after "abc"; the bytes of "hidden" behind it must come out as zeros.
  for (int i = 3; i < headline_field_size; ++i) EXPECT_EQ(r->headline[i], 0);
}

TEST_F(Index, LargeIndexReadInBlocksKeepsEveryRecord) {
  // Enough records for several read blocks and a last one part full, and a
  // trailing partial record.
  const int records = 2000;
  // With blocks of 704 records, 2000 are read as 704, 704 and 592.
  std::string file;
  for (int i = 1; i <= records; ++i)
    file += record(uint32_t(i), uint32_t(i * 7), "headline " + std::to_string(i));
  file += std::string(50, 'x');
  std::vector<std::string> got = load(file);
  ASSERT_EQ(got.size(), size_t(records));
  // Counts down from 2000 because the file's last record heads the list; a record lost or repeated
  // at a block edge would break the match.
  int i = records;
  for (void* e = list_first(headline_list); e; e = list_next(e), --i) {
    auto* r = static_cast<IndexRecord*>(e);
    ASSERT_EQ(r->headline, "headline " + std::to_string(i));
    ASSERT_EQ(r->compressed_length, uint32_t(i));
    ASSERT_EQ(r->data_position, uint32_t(i * 7));
    ASSERT_EQ(r->reserved, 0xDEADBEEFu);
  }
}

}  // namespace
