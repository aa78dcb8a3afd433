// The exports that do the library's work: configuration, memory count, bands.
#include "api/guard.h"
#include "core/world.h"
#include "band/band.h"
#include "config/config.h"

using namespace tarvisk;

extern "C" {

NX_EXPORT int32_t NxSetConfiguration(World* world, Configuration* config) {
  return Guarded([&] {
    if (!world || !config) return NX_ERR_EXCEPTION;
    return SetConfiguration(world, config);
  });
}

// Takes no World, so a host can ask before NxInitWorld.
NX_EXPORT int32_t NxMemoryReq(uint32_t* bytesOut, const Configuration* config) {
  return Guarded([&] {
    if (!bytesOut || !config) return NX_ERR_EXCEPTION;
    return MemoryReq(bytesOut, config);
  });
}

// Both pointers go to CheckConfiguration as they came, with no null test here.
NX_EXPORT int32_t NxExplainConfiguration(const Configuration* config, NxRefusal* reasonOut) {
  return Guarded([&] { return CheckConfiguration(config, reasonOut); });
}

NX_EXPORT int32_t NxDescribeSetUp(const World* world, NxSetUpDescription* descriptionOut) {
  return Guarded([&] {
    if (!world || !descriptionOut) return NX_ERR_EXCEPTION;
    return DescribeSetUp(world, descriptionOut);
  });
}

NX_EXPORT int32_t NxDescribeTable(uint16_t id, uint32_t rgb, NxTableDescription* descriptionOut) {
  return Guarded([&] {
    if (!descriptionOut) return NX_ERR_EXCEPTION;
    return DescribeTable(id, rgb, descriptionOut);
  });
}

// hostContext is passed unchanged to the row callbacks. The first failing one ends the band; its
// tables are unlocked and its status is returned. With a cYRatio of 2 and colour dyes, 10 input
// rows ask for 20 output rasters.
NX_EXPORT int32_t NxHalfToneBand(World* world, uint32_t rowCount, void* hostContext) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    return HalfToneBand(world, rowCount, hostContext);
  });
}

// rowCount is in output rows: after the page's first band, skipping 5 at row counter 10 resumes
// the threshold matrix at 15. Zero rows change nothing.
NX_EXPORT int32_t NxSkipWhiteSpace(World* world, uint32_t rowCount) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    return SkipWhiteSpace(world, rowCount);
  });
}

}  // extern "C"
