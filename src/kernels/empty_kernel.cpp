// The kernel of planes that a joint kernel halftones from another plane.
#include "kernels/kernels.h"

namespace tarvisk {

void EmptyKernel(HalftonePlane* /*planes*/, uint16_t /*index*/, const DyeRoles* /*roles*/) {}

}  // namespace tarvisk
