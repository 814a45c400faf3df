// The session's random generator and the random pick.
#include "news/random_pick.h"

#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include "door/door.h"

namespace {

// splitmix64: a 64-bit state stepped by a constant and mixed on the way out;
// every state gives a different number, and one seed is all it needs.
uint64_t generator_state = 0;
bool seeded = false;
int32_t previous_pick = -1;

uint64_t mix(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t next_draw() {
  generator_state += 0x9E3779B97F4A7C15ull;
  return mix(generator_state);
}

uint64_t nanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

// Differs between sessions and nodes: the system's random bytes when it has
// them, and in any case the process, the node and the time to the
// nanosecond, each mixed in on its own.
uint64_t session_seed() {
  uint64_t random_bytes = 0;
  if (getrandom(&random_bytes, sizeof random_bytes, GRND_NONBLOCK) !=
      ssize_t(sizeof random_bytes)) {
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (read(fd, &random_bytes, sizeof random_bytes) !=
          ssize_t(sizeof random_bytes))
        random_bytes = 0;
      close(fd);
    }
  }
  uint64_t seed = mix(random_bytes);
  seed = mix(seed ^ uint64_t(getpid()));
  seed = mix(seed ^ door_control.node);
  seed = mix(seed ^ nanoseconds(CLOCK_REALTIME));
  return mix(seed ^ nanoseconds(CLOCK_MONOTONIC));
}

}  // namespace

int32_t random_pick_index(uint64_t draw, int32_t count, int32_t previous) {
  if (count <= 1) return 0;
  // A 64-bit draw reduced modulo a count below 2^31 is uneven by less than
  // one part in 2^32.
  if (previous < 0 || previous >= count) return int32_t(draw % uint64_t(count));
  int32_t pick = int32_t(draw % uint64_t(count - 1));
  return pick >= previous ? pick + 1 : pick;
}

int32_t random_pick_next(int32_t count) {
  if (!seeded) {
    generator_state = session_seed();
    seeded = true;
  }
  previous_pick = random_pick_index(next_draw(), count, previous_pick);
  return previous_pick;
}

void random_pick_seed_for_test(uint64_t seed) {
  generator_state = seed;
  seeded = true;
  previous_pick = -1;
}
