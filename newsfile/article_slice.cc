// The rule for an article's slice of gazette.dat.
#include "newsfile/article_slice.h"

ArticleSlice article_slice_check(uint32_t length, uint32_t data_position,
                                 uint64_t data_size) {
  // The door allocates and reads the low 16 bits of the length, and then
  // finds that it read fewer bytes than the whole length asks for.
  if (length > article_max_stream_length)
    return (length & 0xFFFF) == 0 ? ArticleSlice::unallocatable
                                  : ArticleSlice::too_long;
  if (article_stream_offset(data_position) + length > data_size)
    return ArticleSlice::outside;
  if (length == 0) return ArticleSlice::empty;
  return ArticleSlice::ok;
}

const char* article_slice_message(ArticleSlice slice) {
  switch (slice) {
    case ArticleSlice::ok:
      return "";
    case ArticleSlice::empty:
      return "Error uncompressing data! Not a compressed format?";
    case ArticleSlice::unallocatable:
      return "Error allocating memory for decompression";
    case ArticleSlice::too_long:
    case ArticleSlice::outside:
      return "Error reading from data file!";
  }
  return "";
}
