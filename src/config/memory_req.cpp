// The memory a configuration needs: counted on a scratch World for the
// record as NxSetConfiguration would apply it, and refused exactly when
// NxSetConfiguration would refuse it.  The caller's World and record are
// never touched.
#include "core/world.h"
#include "config/config.h"

namespace tarvisk {

int32_t MemoryReq(uint32_t* bytesOut, const Configuration* config) {
  if (bytesOut == nullptr || config == nullptr) return NX_ERR_EXCEPTION;
  *bytesOut = 0;
  uint32_t count = 0;
  const int32_t status = CheckConfiguration(config, nullptr, &count);
  if (Failed(status)) return status;
  *bytesOut = count;
  return 0;
}

}  // namespace tarvisk
