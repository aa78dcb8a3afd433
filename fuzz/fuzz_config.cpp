// Fuzzes configuration: NxExplainConfiguration, NxMemoryReq and
// NxSetConfiguration (twice, so that the change and unchanged paths both run)
// on a configuration decoded from the input.  The three must agree on the
// status, and a reason is given exactly when the record is refused.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvisk.h"

// Draws one record field by field, then holds the three entry points to the same status. An input
// that runs out still gives a full record, since further ranged draws return their lower bound.
// The order of the draws decides what a saved input means, so moving one changes every later
// field.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<DyeDescriptor> dyes(in.ConsumeIntegralInRange<int>(0, 8));
  for (auto& d : dyes) {
    d.kind = in.ConsumeIntegralInRange<int32_t>(-1, 8);
    d.levels = in.ConsumeIntegralInRange<uint16_t>(0, 9);
    static const uint16_t res[] = {0, 150, 300, 600, 1200, 2400};
    // Half of the draws pick a listed value, so that resolutions likely to be accepted come up
    // often; the rest cover the whole 16-bit range.
    d.xRes = in.ConsumeBool() ? in.PickValueInArray(res) : in.ConsumeIntegral<uint16_t>();
    d.yRes = in.ConsumeBool() ? in.PickValueInArray(res) : in.ConsumeIntegral<uint16_t>();
    d.dyeCalibration = in.ConsumeIntegralInRange<int32_t>(-3, 40000);
  }
  Configuration c{};
  c.dyes = dyes.empty() && in.ConsumeBool() ? nullptr : dyes.data();
  // May be smaller than the array but never larger, so the library is not told to read past the
  // dyes.
  c.dyeCount = in.ConsumeBool() ? uint16_t(dyes.size()) : in.ConsumeIntegralInRange<uint16_t>(0, uint16_t(dyes.size()));
  c.inputFormat = in.ConsumeIntegralInRange<int32_t>(-1, 7);
  c.inputXRes = in.ConsumeBool() ? 300 : in.ConsumeIntegral<uint16_t>();
  c.inputYRes = in.ConsumeBool() ? 300 : in.ConsumeIntegral<uint16_t>();
  c.maxInputWidth = in.ConsumeIntegralInRange<uint16_t>(0, 2048);
  c.halftoning = in.ConsumeIntegralInRange<int32_t>(-1, 3);
  c.mediaType = in.ConsumeIntegralInRange<int32_t>(-2, 20);
  c.productType = in.ConsumeIntegralInRange<int32_t>(-2, 24);
  c.printQuality = in.ConsumeIntegralInRange<int32_t>(-1, 5);
  c.intensity = in.ConsumeIntegralInRange<int32_t>(-3, 8);
  // One value in eight enters here; otherwise the three fields keep the zeros from the
  // initialiser.
  if (in.ConsumeIntegralInRange<int>(0, 7) == 0) {  // the colour adjustment is slow: rarely
    c.colorTemperature = in.ConsumeIntegralInRange<int32_t>(-3, 3);
    c.tone = in.ConsumeIntegralInRange<int32_t>(-3, 3);
    c.saturation = in.ConsumeIntegralInRange<int32_t>(-3, 3);
  }
  c.gainStep = in.ConsumeIntegralInRange<int32_t>(-3, 3);
  c.grayscale = in.ConsumeIntegral<uint16_t>() & 1;
  c.forceGrayPlain = in.ConsumeIntegralInRange<int32_t>(0, 2);

  NxRefusal why;
  const int32_t explained = NxExplainConfiguration(&c, &why);
  if (why.status != explained || (why.field[0] != 0) != (explained != 0) || (why.rule[0] != 0) != (explained != 0))
    std::abort();
  uint32_t bytes = 0;
  // The size must be nonzero exactly when the record is accepted.
  if (NxMemoryReq(&bytes, &c) != explained || (explained != 0) != (bytes == 0)) std::abort();
  WorldHandle handle = nullptr;
  World* world = nullptr;
  // Failing to create a World is no finding, so the input simply ends.
  if (NxInitWorld(&handle, &world) != 0) {
    NxDeinitWorld(&handle);
    return 0;
  }
  Configuration copy = c;
  if (NxSetConfiguration(world, &copy) != explained) std::abort();
  // Drawn again to reach the second call's paths: a different value is a change, the same value
  // leaves the record unchanged. The statuses from here on are ignored, because the record may
  // have been refused; these calls only have to return.
  copy.saturation = in.ConsumeIntegralInRange<int32_t>(-2, 2);
  NxSetConfiguration(world, &copy);
  NxStartJob(world);
  NxEndJob(world);
  NxDeinitWorld(&handle);
  return 0;
}
