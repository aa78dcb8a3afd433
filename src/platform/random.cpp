// The pseudo-random generator shared by every World of the process.  The
// seed is atomic so that Worlds on different threads never race on it; the
// sequence is the same linear congruential one either way, and a World with
// a sequence of its own steps its own state through the same one.
#include <atomic>

#include "platform/platform.h"

namespace tarvisk {

namespace {
std::atomic<uint32_t> gSeed{1};
constexpr uint32_t kMultiplier = 214013u, kIncrement = 2531011u;
constexpr uint32_t Step(uint32_t seed) { return seed * kMultiplier + kIncrement; }
constexpr uint32_t Draw(uint32_t seed) { return (seed >> 16) & 0x7FFF; }
}  // namespace

void SeedRandom(uint32_t seed) { gSeed.store(seed, std::memory_order_relaxed); }

uint32_t NextRandom() {
  uint32_t seed = gSeed.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = Step(seed);
  } while (!gSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed));
  return Draw(next);
}

uint32_t NextRandom(uint32_t* state) {
  *state = Step(*state);
  return Draw(*state);
}

}  // namespace tarvisk
