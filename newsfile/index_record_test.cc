// The 93 bytes of an index record: each field where the door and the tools
// look for it, little-endian.
#include "newsfile/index_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(IndexRecord, FieldsLieWhereTheFormatPutsThem) {
  IndexRecord record{};
  // The lowest byte, 0x41, is written first, so the number reads as "ABCD" in the file.
  record.reserved = 0x44434241;  // "ABCD"
  record.compressed_length = 0x00012345;
  record.data_position = 0x01020304;
  std::strcpy(record.headline, "Harbour opens");
  unsigned char bytes[index_record_size];
  index_record_encode(record,
                      std::span<unsigned char, index_record_size>(bytes));
  std::string raw(reinterpret_cast<char*>(bytes), sizeof bytes);
  EXPECT_EQ(raw.substr(0, 4), "ABCD");
  // The length is given because the literal holds a NUL, which would otherwise end the string
  // early.
  EXPECT_EQ(raw.substr(4, 4), std::string("\x45\x23\x01\x00", 4));
  EXPECT_EQ(raw.substr(8, 4), "\x04\x03\x02\x01");
  EXPECT_EQ(raw.substr(12, 14), std::string("Harbour opens\0", 14));
  // The headline's 13 characters fill bytes 12 to 24 and its NUL is byte 25; the 67 bytes after it
  // must be zero.
  EXPECT_EQ(raw.substr(26), std::string(93 - 26, '\0'));
  // The first four bytes are left out: index_record_bytes leaves the reserved field 0, while this
  // record has "ABCD" there.
  EXPECT_EQ(
      raw.substr(4),
      index_record_bytes(0x00012345, 0x01020304, "Harbour opens").substr(4));

  IndexRecord back;
  index_record_decode(std::span<const unsigned char, index_record_size>(bytes),
                      &back);
  EXPECT_EQ(back.reserved, record.reserved);
  EXPECT_EQ(back.compressed_length, record.compressed_length);
  EXPECT_EQ(back.data_position, record.data_position);
  EXPECT_STREQ(back.headline, "Harbour opens");
}

}  // namespace
