// Random reading's pick: one generator per session, seeded from the system's
// random source mixed with the process, the node and the time, so that
// sessions and nodes draw different sequences, and a pick that never shows
// the same headline twice in a row.
#pragma once

#include <cstdint>

// The position in the headline list (0 = list_first) of the pick among
// |count| headlines for the uniform 64-bit number |draw|. With two or more
// headlines a |previous| position (-1 for none) is never picked again: the
// draw then falls among the |count| - 1 others. Every position can come up,
// whatever |count|. 0 when |count| is 1 or less.
int32_t random_pick_index(uint64_t draw, int32_t count, int32_t previous);

// The next pick among |count| headlines from the session's generator, which
// is seeded on the first call; never the position it gave last, while
// |count| is two or more.
int32_t random_pick_next(int32_t count);

// Test seam: restarts the session's generator from |seed|, with no previous
// pick.
void random_pick_seed_for_test(uint64_t seed);
