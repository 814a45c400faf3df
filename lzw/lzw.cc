// STUB: replaced by the decoder.
#include "lzw/lzw.h"

LzwState lzw_state;
bool (*lzw_fail_allocation)(char, int, std::size_t) = nullptr;
int16_t lzw_open(LzwByteSource) { return -1; }
int16_t lzw_read(unsigned char*, int16_t) { return -1; }
