/*
 * Keeps gUse, the flags behind the header's inline queries, in step with the processor's features
 * and the portable override. Detected() probes once, on its first call. Apply() combines both
 * inputs, during static initialisation and again after each ForcePortable() call.
 */
#include "core/simd.h"

#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TARVISK_CPUID 1
#endif

namespace tarvisk::simd {

namespace {

constexpr unsigned kFeatureLeaf = 1;

Features Probe() {
  Features f{};
#ifdef TARVISK_CPUID
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  f.cpuid = __get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx) != 0;
  f.leaf1Edx = f.cpuid ? edx : 0;
  __builtin_cpu_init();
  f.sse2 = __builtin_cpu_supports("sse2");
  f.avx2 = __builtin_cpu_supports("avx2");
#endif
  return f;
}

bool PortableFromEnvironment() {
  const char* value = std::getenv("TARVISK_PORTABLE");
  // An unset or empty variable counts as off, and so does exactly "0"; "00" turns the override on.
  return value && *value && std::strcmp(value, "0") != 0;
}

std::atomic<bool> gForced{PortableFromEnvironment()};

void Apply() {
  const bool packed = TARVISK_X86_SIMD && !gForced.load(std::memory_order_relaxed);
  const Features& f = Detected();
  gUse.sse2.store(packed && f.sse2, std::memory_order_relaxed);
  gUse.avx2.store(packed && f.avx2, std::memory_order_relaxed);
  // Every x86 processor the library runs on has conditional moves.
  gUse.conditionalMoves.store(packed, std::memory_order_relaxed);
}

struct Initial {
  Initial() { Apply(); }
};

}  // namespace

const Features& Detected() {
  static const Features features = Probe();
  return features;
}

Use gUse{};
// Must stay below gForced: globals of one file are initialised in order, and Apply() reads
// gForced.
const Initial gInitial;

void ForcePortable(bool on) {
  gForced.store(on, std::memory_order_relaxed);
  Apply();
}

bool PortableForced() { return gForced.load(std::memory_order_relaxed); }

}  // namespace tarvisk::simd
