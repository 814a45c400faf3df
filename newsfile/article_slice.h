// Where an article's compressed stream lies in gazette.dat and how long it
// may be: the one rule by which the door fetches it, -CHECK and
// gazette-tool verify judge it, and pack and import write it.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest stream the door fetches: its length is held in 16 bits, so a
// longer one is not fetched at all (see ArticleSlice). Pack and import
// write none longer.
constexpr uint32_t article_max_stream_length = 65535;

// The longest text the door reads of an article; a stream that decodes to
// more stops there. Pack and import write none longer.
constexpr std::size_t article_max_text_length = 65535;

// The furthest byte offset a data_position can name (it holds the offset
// plus one in 32 bits).
constexpr uint64_t article_max_stream_offset = 0xFFFFFFFEu;

// The byte offset in gazette.dat where the stream of a record with
// |data_position| starts: one less, and 0 for 0 as for 1.
constexpr uint64_t article_stream_offset(uint32_t data_position) {
  return data_position ? uint64_t(data_position) - 1 : 0;
}

// The data_position naming byte offset |offset|, which must be at most
// article_max_stream_offset.
constexpr uint32_t article_data_position(uint64_t offset) {
  return uint32_t(offset + 1);
}

// What the door makes of an article's slice of the data file.
enum class ArticleSlice {
  ok,             // 1 to 65,535 bytes inside the data file: fetched, decoded
  empty,          // no bytes: "Error uncompressing data! Not a compressed
                  // format?", and the article is shown without a body
  unallocatable,  // longer than 65,535 with its low 16 bits 0: "Error
                  // allocating memory for decompression" ends the session
  too_long,       // longer than 65,535: "Error reading from data file!" ends
                  // the session
  outside,        // past the end of the data file: "Error reading from data
                  // file!" ends the session
};

// What the door makes of a stream of |length| bytes at |data_position| in a
// data file of |data_size| bytes. A length the door cannot fetch is judged
// before where it lies.
ArticleSlice article_slice_check(uint32_t length, uint32_t data_position,
                                 uint64_t data_size);

// The message the door shows for |slice| ("" for ok).
const char* article_slice_message(ArticleSlice slice);
