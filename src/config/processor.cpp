// Processor capability: whether the packed-integer (MMX) variants may run.
#include "config/config.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#define TARVISK_X86 1
#endif

namespace tarvisk {

namespace {
constexpr uint32_t kMmxBit = 1u << 23;
constexpr unsigned kFeatureLeaf = 1;
}  // namespace

int32_t ProcessorCodeFromFeatures(bool x86, uint32_t leaf1Edx) {
  if (!x86) return kCpuOther;
  return (leaf1Edx & kMmxBit) ? kCpuPacked : kCpuPentium;
}

int32_t DetectProcessor() {
#ifdef TARVISK_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // A processor without CPUID has no packed-integer instructions either.
  if (!__get_cpuid(kFeatureLeaf, &eax, &ebx, &ecx, &edx)) return kCpuPentium;
  return ProcessorCodeFromFeatures(true, edx);
#else
  return ProcessorCodeFromFeatures(false, 0);
#endif
}

}  // namespace tarvisk
