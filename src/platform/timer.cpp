// Timers on the monotonic clock, exposed as a 10 MHz counter.
#include <ctime>

#include "platform/platform.h"

namespace tarvisk {

namespace {
constexpr uint64_t kCounterHz = 10000000;  // 100 ns ticks
constexpr uint32_t kTicksPerUnit = 100;    // the total counts units of 100 ticks
}  // namespace

uint64_t CounterNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * kCounterHz + static_cast<uint64_t>(now.tv_nsec) / 100;
}

uint64_t CounterFrequency() { return kCounterHz; }

void TimerReset(Timer* timer) { *timer = Timer{0, 0, 0, 0}; }

void TimerStart(Timer* timer) {
  timer->state = 1;
  timer->start = static_cast<uint32_t>(CounterNow());
}

void TimerStop(Timer* timer) {
  timer->state = 2;
  timer->stop = static_cast<uint32_t>(CounterNow());
  // Unsigned 32-bit difference: a counter wrap between start and stop still
  // gives the elapsed ticks.
  timer->total += (timer->stop - timer->start) / kTicksPerUnit;
}

uint32_t TimerMicroseconds(const Timer* timer) {
  const uint64_t f = static_cast<uint32_t>(CounterFrequency());
  if (f == 0) return 0;
  // total x 100 ticks x 1e6 us / f, rounded to nearest with a 64-bit product.
  const uint64_t us = (static_cast<uint64_t>(timer->total) * 100000000u + f / 2) / f;
  return us > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(us);
}

}  // namespace tarvisk
