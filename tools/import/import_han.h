// The syllable of each Chinese character as ICU's Han-Latin transform (then
// Latin-ASCII) gives it, a table made at build time by han_table_gen.
#pragma once

#include <cstddef>
#include <cstdint>

// Each known character as its code point shifted up 12 bits, or'ed with
// its syllable's number in import_han_syllables; in code point order.
extern const uint32_t import_han_characters[];
extern const std::size_t import_han_count;
extern const char* const import_han_syllables[];
