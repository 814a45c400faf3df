// The news index record: 93 bytes, little-endian, one per article in
// gazette.idx, with no header and no trailer. Where its fields lie, reading
// and writing it, and how many records a file holds: the door and
// gazette-tool both read and write it here alone.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

constexpr int index_record_size = 93;

// Where each field lies in the 93 bytes.
constexpr int index_reserved_offset = 0;   // 32-bit, read by nothing
constexpr int index_length_offset = 4;     // 32-bit compressed_length
constexpr int index_position_offset = 8;   // 32-bit data_position
constexpr int index_headline_offset = 12;  // the headline and its NUL
constexpr int headline_field_size = 81;    // at most 80 characters and a NUL
constexpr int index_max_headline_length = headline_field_size - 1;

// The most records pack and import write: the count a signed 16-bit number
// holds, as readers of the index that count that way expect. The door
// itself reads every record of a larger index, up to index_max_records.
constexpr int index_max_records_written = 32767;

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

// The number of whole records in an index file of |file_size| bytes, and
// the bytes of a partial record after them (which every reader ignores).
constexpr uint64_t index_record_count(uint64_t file_size) {
  return file_size / index_record_size;
}
constexpr uint64_t index_trailing_bytes(uint64_t file_size) {
  return file_size % index_record_size;
}

// The headline of the record at |record| (its 93 bytes) as
// index_record_decode reads it: up to its NUL, at most 80 characters.
inline std::string_view index_headline(const unsigned char* record) {
  const char* field =
      reinterpret_cast<const char*>(record + index_headline_offset);
  return std::string_view(field, strnlen(field, index_max_headline_length));
}

// Whether the headline field of the record at |record| holds its NUL, as
// the format wants; one without it is cut at 80 characters when read.
inline bool index_headline_terminated(const unsigned char* record) {
  return std::memchr(record + index_headline_offset, 0, headline_field_size) !=
         nullptr;
}

// Decodes one record. A headline without its NUL inside the field is cut at
// 80 characters; bytes after the NUL never reach |record|.
inline void index_record_decode(std::span<const unsigned char, 93> bytes,
                                IndexRecord* record) {
  record->reserved = index_read_u32(&bytes[index_reserved_offset]);
  record->compressed_length = index_read_u32(&bytes[index_length_offset]);
  record->data_position = index_read_u32(&bytes[index_position_offset]);
  std::string_view headline = index_headline(bytes.data());
  std::memcpy(record->headline, headline.data(), headline.size());
  std::memset(record->headline + headline.size(), 0,
              headline_field_size - headline.size());
}

// Encodes one record; the headline field is NUL-padded.
inline void index_record_encode(const IndexRecord& record,
                                std::span<unsigned char, 93> bytes) {
  index_write_u32(&bytes[index_reserved_offset], record.reserved);
  index_write_u32(&bytes[index_length_offset], record.compressed_length);
  index_write_u32(&bytes[index_position_offset], record.data_position);
  std::memset(&bytes[index_headline_offset], 0, headline_field_size);
  std::size_t n = strnlen(record.headline, index_max_headline_length);
  std::memcpy(&bytes[index_headline_offset], record.headline, n);
}

// The record for |headline| (cut to 80 characters), its stream |length|
// bytes at data position |position|, as the 93 bytes gazette.idx holds.
inline std::string index_record_bytes(uint32_t length, uint32_t position,
                                      const std::string& headline) {
  IndexRecord record{};
  record.compressed_length = length;
  record.data_position = position;
  std::strncpy(record.headline, headline.c_str(), index_max_headline_length);
  unsigned char bytes[index_record_size];
  index_record_encode(record,
                      std::span<unsigned char, index_record_size>(bytes));
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}
