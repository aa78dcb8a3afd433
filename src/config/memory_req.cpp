// The memory a configuration needs, counted on a scratch World: the caller's
// World and record are never touched.
#include "api/world.h"
#include "config/config.h"

namespace tarvisk {

int32_t MemoryReq(uint32_t* bytesOut, const Configuration* config) {
  if (bytesOut == nullptr || config == nullptr) return NX_ERR_EXCEPTION;
  *bytesOut = 0;
  World scratch{};
  // The selection decides the method, and the method decides the count.
  int32_t status = Validate(&scratch, config);
  if (Failed(status)) return status;
  status = ApplySelection(&scratch, config, nullptr);
  if (Failed(status)) return status;
  uint32_t count = 0;
  status = LoadTables(&scratch, config, &count, 0);
  if (Failed(status)) return status;
  *bytesOut = count;
  return 0;
}

}  // namespace tarvisk
