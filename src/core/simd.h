// The SIMD dispatcher: the processor's features are detected once, and every
// packed-instruction variant (the wide pattern kernel, the four-pixel colour
// interpolation, the conditional-move helpers of the diffusion kernels) asks
// here whether it may run.  Each variant has a portable form that gives the
// same bits; the environment variable TARVISK_PORTABLE (set and not "0") or
// ForcePortable(true) makes every variant take it.  The processor code of
// the device interface (which kernels and converter classes a configuration
// selects) is not changed by the override: only the form they run in.
#pragma once

#include <atomic>
#include <cstdint>

// Inline assembly for x86 conditional moves and the packed intrinsics are
// compiled in this build.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(TARVISK_NO_SIMD)
#define TARVISK_X86_SIMD 1
#else
#define TARVISK_X86_SIMD 0
#endif

namespace tarvisk::simd {

// What the processor has, detected once, whatever the override says.
struct Features {
  bool cpuid;         // CPUID is there (always on x86-64)
  uint32_t leaf1Edx;  // CPUID leaf 1 EDX (bit 23: the packed-integer instructions)
  bool sse2;
  bool avx2;
};
const Features& Detected();

// The packed forms the variants use now: what the processor has and the
// build carries, none while every portable form is forced.
struct Use {
  std::atomic<bool> sse2;
  std::atomic<bool> avx2;
  std::atomic<bool> conditionalMoves;
};
extern Use gUse;

inline bool Sse2() { return gUse.sse2.load(std::memory_order_relaxed); }
inline bool Avx2() { return gUse.avx2.load(std::memory_order_relaxed); }
inline bool ConditionalMoves() { return gUse.conditionalMoves.load(std::memory_order_relaxed); }

// The test hook: true forces every portable form, false returns to what the
// processor has (TARVISK_PORTABLE is read once, at load).
void ForcePortable(bool on);
bool PortableForced();

}  // namespace tarvisk::simd
