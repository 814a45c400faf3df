// The news index record: 93 bytes, little-endian, one per article in
// gazette.idx. Shared by the door and by gazette-tool, which writes the files.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

constexpr int index_record_size = 93;
constexpr int headline_field_size = 81;  // at most 80 characters and a NUL
// The most records the door lists: three times what gazette-tool writes
// (32,767), a few megabytes of headlines in memory. A larger index is not
// news but a damaged or foreign file: the door refuses it at once.
constexpr int64_t index_max_records = 100000;

struct IndexRecord {
  uint32_t reserved;
  uint32_t compressed_length;
  uint32_t data_position;  // byte offset of the stream + 1; 0 also means 0
  char headline[headline_field_size];
};

inline uint32_t index_read_u32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

inline void index_write_u32(unsigned char* p, uint32_t v) {
  p[0] = v & 0xFF;
  p[1] = (v >> 8) & 0xFF;
  p[2] = (v >> 16) & 0xFF;
  p[3] = (v >> 24) & 0xFF;
}

// Decodes one record. A headline without its NUL inside the field is cut at
// 80 characters; bytes after the NUL never reach |record|.
inline void index_record_decode(std::span<const unsigned char, 93> bytes,
                                IndexRecord* record) {
  record->reserved = index_read_u32(&bytes[0]);
  record->compressed_length = index_read_u32(&bytes[4]);
  record->data_position = index_read_u32(&bytes[8]);
  const void* nul = std::memchr(&bytes[12], 0, headline_field_size - 1);
  std::size_t n =
      nul ? std::size_t(static_cast<const unsigned char*>(nul) - &bytes[12])
          : headline_field_size - 1;
  std::memcpy(record->headline, &bytes[12], n);
  std::memset(record->headline + n, 0, headline_field_size - n);
}

// Encodes one record; the headline field is NUL-padded.
inline void index_record_encode(const IndexRecord& record,
                                std::span<unsigned char, 93> bytes) {
  index_write_u32(&bytes[0], record.reserved);
  index_write_u32(&bytes[4], record.compressed_length);
  index_write_u32(&bytes[8], record.data_position);
  std::memset(&bytes[12], 0, headline_field_size);
  std::size_t n = strnlen(record.headline, headline_field_size - 1);
  std::memcpy(&bytes[12], record.headline, n);
}

// The record for |headline| (cut to 80 characters), its stream |length|
// bytes at data position |position|, as the 93 bytes gazette.idx holds.
inline std::string index_record_bytes(uint32_t length, uint32_t position,
                                      const std::string& headline) {
  IndexRecord record{};
  record.compressed_length = length;
  record.data_position = position;
  std::strncpy(record.headline, headline.c_str(), headline_field_size - 1);
  unsigned char bytes[index_record_size];
  index_record_encode(record,
                      std::span<unsigned char, index_record_size>(bytes));
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
