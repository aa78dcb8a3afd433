// Every kernel with the facts the rest of the library needs about it: its
// name, the tables it reads, how it walks its rows on a plane twice as wide
// as it is high, whether it writes one dot per contone sample.  Plane setup,
// the description of the planes for hosts and the tests take these facts
// from this one table.
#pragma once

#include <cstdint>
#include <string_view>

#include "kernels/kernels.h"

namespace tarvisk {

// How a kernel walks the error and distance rows of its plane.
enum class RowWalk : uint8_t {
  PerSample,       // one entry per sample on every plane
  PerTwoSamples,   // one entry per two samples on every plane
  PerTwoWhenWide,  // one entry per two samples on a plane twice as wide as high
  AsSquare,        // diffuses every dot of a wide plane: the plane is taken as square, one entry per sample
};

struct KernelInfo {
  HalftoneKernel function;
  const char* name;
  bool readsToneTable;   // the plane's ToneTable
  bool readsLevelCuts;   // the plane's LevelCutTables (levels - 1 of them)
  bool oneDotPerSample;  // a threshold-matrix kernel: carries only the matrix column along the row
  RowWalk rows;
  bool packedVariant;  // has a packed-instruction form, chosen through the SIMD dispatcher
};

namespace registry {
constexpr bool T = true, F = false;
// clang-format off
//   function                            name                                  tone cuts dot/sample rows           packed
inline constexpr KernelInfo kTable[] = {
    {EmptyKernel,                        "EmptyKernel",                        F, F, F, RowWalk::PerSample,      F},
    {PatternBinaryKernel,                "PatternBinaryKernel",                F, F, T, RowWalk::PerSample,      F},
    {PatternBinaryStrideKernel,          "PatternBinaryStrideKernel",          F, F, T, RowWalk::PerSample,      F},
    {PatternBinaryWideKernel,            "PatternBinaryWideKernel",            F, F, T, RowWalk::PerSample,      T},
    {PatternLevelsKernel,                "PatternLevelsKernel",                F, T, T, RowWalk::PerSample,      F},
    {PatternToneTableKernel,             "PatternToneTableKernel",             T, F, T, RowWalk::PerSample,      F},
    {ScatterBinaryKernel,                "ScatterBinaryKernel",                T, F, F, RowWalk::PerSample,      F},
    {ScatterThirdsBinaryKernel,          "ScatterThirdsBinaryKernel",          T, F, F, RowWalk::PerSample,      F},
    {ScatterPatternBinaryKernel,         "ScatterPatternBinaryKernel",         T, F, F, RowWalk::PerTwoSamples,  F},
    {ScatterFourLevelKernel,             "ScatterFourLevelKernel",             T, F, F, RowWalk::PerSample,      F},
    {ScatterEightLevelKernel,            "ScatterEightLevelKernel",            T, F, F, RowWalk::PerSample,      F},
    {ScatterCyanMagentaBinaryKernel,     "ScatterCyanMagentaBinaryKernel",     T, F, F, RowWalk::PerSample,      F},
    {ScatterCyanMagentaFourLevelKernel,  "ScatterCyanMagentaFourLevelKernel",  T, F, F, RowWalk::PerSample,      F},
    {ScatterCyanMagentaEightLevelKernel, "ScatterCyanMagentaEightLevelKernel", T, F, F, RowWalk::PerSample,      F},
    {ScatterSixDyeKernel,                "ScatterSixDyeKernel",                F, F, F, RowWalk::PerSample,      F},
    {ScatterSixDyeSpacedKernel,          "ScatterSixDyeSpacedKernel",          F, F, F, RowWalk::PerSample,      F},
    {PatternFourLevelKernel,             "PatternFourLevelKernel",             T, F, F, RowWalk::PerSample,      F},
    {ScatterPatternDoubleWidthKernel,    "ScatterPatternDoubleWidthKernel",    F, F, F, RowWalk::PerSample,      F},
    {CyanMagentaPairKernel,              "CyanMagentaPairKernel",              T, F, F, RowWalk::PerSample,      F},
    {SpacedScatterBinaryKernel,          "SpacedScatterBinaryKernel",          F, F, F, RowWalk::PerTwoWhenWide, F},
    {SpacedScatterMultiLevelKernel,      "SpacedScatterMultiLevelKernel",      F, F, F, RowWalk::AsSquare,       F},
    {DistanceScatterBinaryKernel,        "DistanceScatterBinaryKernel",        F, F, F, RowWalk::PerTwoWhenWide, F},
    {DistanceScatterMultiLevelKernel,    "DistanceScatterMultiLevelKernel",    F, T, F, RowWalk::PerSample,      F},
};
// clang-format on
}  // namespace registry

inline constexpr auto& kKernelRegistry = registry::kTable;

// The registry's entry of a kernel; null for a null or unknown function.
inline const KernelInfo* FindKernel(HalftoneKernel kernel) {
  if (!kernel) return nullptr;
  for (const KernelInfo& info : kKernelRegistry)
    if (info.function == kernel) return &info;
  return nullptr;
}

// The kernel's name, "" for a null or unknown function.
inline const char* KernelNameOf(HalftoneKernel kernel) {
  const KernelInfo* info = FindKernel(kernel);
  return info ? info->name : "";
}

// The kernel of a name, null when none has it.
inline HalftoneKernel KernelNamed(std::string_view name) {
  for (const KernelInfo& info : kKernelRegistry)
    if (name == info.name) return info.function;
  return nullptr;
}

}  // namespace tarvisk
