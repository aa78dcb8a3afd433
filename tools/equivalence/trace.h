// Force-included into a fuzz target by tools/equivalence.sh: every export the
// target calls goes through a wrapper that folds its arguments' results (the
// status, the memory count, the refusal, the record as the library left it)
// and every output row handed back into one running hash.  Two builds of the
// library that hash the same on every seed behave the same on it.
#pragma once

#include <cstdint>
#include <cstring>

#include "tarvisk.h"

namespace trace {

inline uint64_t& State() {
  static uint64_t state = 1469598103934665603ull;
  return state;
}
inline void Fold(const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t& h = State();
  for (size_t i = 0; i < bytes; ++i) h = (h ^ p[i]) * 1099511628211ull;
}
inline void Fold(int64_t value) { Fold(&value, sizeof value); }

inline NxPutOutputRasterFn& HostPut() {
  static NxPutOutputRasterFn put = nullptr;
  return put;
}

// Every buffer of the row: the range the library reported and its bytes
// (the fuzz host traps a bit set outside it), before the host clears them.
inline int32_t PutRow(OutputRaster* raster, void* context) {
  Fold(0x524F57);
  size_t buffer = 0;
  for (uint16_t d = 0; d < raster->dyeCount; ++d) {
    const DyeDescriptor& dye = raster->dyes[d];
    const int n = 1 + ((dye.levels > 2 || dye.yRes > raster->rowResolution) ? 1 : 0) + (dye.levels == 8 ? 1 : 0);
    for (int j = 0; j < n; ++j, ++buffer) {
      const OutputBuffer& b = raster->buffers[buffer];
      Fold(b.offset);
      Fold(b.count);
      if (b.data) Fold(b.data + b.offset, b.count);
    }
  }
  return HostPut() ? HostPut()(raster, context) : 0;
}

inline int32_t Status(int32_t status) {
  Fold(status);
  return status;
}

inline int32_t SetHTCB(World* world, const HTCB* callbacks) {
  if (!callbacks) return Status(NxSetHTCB(world, callbacks));
  HTCB copy = *callbacks;
  HostPut() = copy.PutOutputRaster;
  if (copy.PutOutputRaster) copy.PutOutputRaster = PutRow;
  return Status(NxSetHTCB(world, &copy));
}

inline int32_t SetConfiguration(World* world, Configuration* config) {
  const int32_t status = Status(NxSetConfiguration(world, config));
  if (config) {
    Fold(config->productType);
    Fold(config->grayscale);
  }
  return status;
}

inline int32_t MemoryReq(uint32_t* bytesOut, const Configuration* config) {
  const int32_t status = Status(NxMemoryReq(bytesOut, config));
  if (bytesOut) Fold(*bytesOut);
  return status;
}

inline int32_t Explain(const Configuration* config, NxRefusal* why) {
  const int32_t status = Status(NxExplainConfiguration(config, why));
  if (why) {
    Fold(why->status);
    Fold(why->value);
    Fold(why->field, strnlen(why->field, sizeof why->field));
    Fold(why->rule, strnlen(why->rule, sizeof why->rule));
  }
  return status;
}

}  // namespace trace

#define NxSetHTCB trace::SetHTCB
#define NxSetConfiguration trace::SetConfiguration
#define NxMemoryReq trace::MemoryReq
#define NxExplainConfiguration trace::Explain
#define NxStartJob(w) trace::Status(NxStartJob(w))
#define NxStartPage(w) trace::Status(NxStartPage(w))
#define NxEndPage(w) trace::Status(NxEndPage(w))
#define NxEndJob(w) trace::Status(NxEndJob(w))
#define NxHalfToneBand(w, n, c) trace::Status(NxHalfToneBand(w, n, c))
#define NxSkipWhiteSpace(w, n) trace::Status(NxSkipWhiteSpace(w, n))
