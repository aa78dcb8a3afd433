// Processor capability: whether the packed-integer (MMX) variants may run.
#include "config/config.h"
#include "core/simd.h"

namespace tarvisk {

namespace {
constexpr uint32_t kMmxBit = 1u << 23;
}  // namespace

int32_t ProcessorCodeFromFeatures(bool x86, uint32_t leaf1Edx) {
  if (!x86) return kCpuOther;
  return (leaf1Edx & kMmxBit) ? kCpuPacked : kCpuPentium;
}

int32_t DetectProcessor() {
#if defined(__i386__) || defined(__x86_64__)
  const simd::Features& f = simd::Detected();
  // A processor without CPUID has no packed-integer instructions either.
  if (!f.cpuid) return kCpuPentium;
  return ProcessorCodeFromFeatures(true, f.leaf1Edx);
#else
  return ProcessorCodeFromFeatures(false, 0);
#endif
}

}  // namespace tarvisk
