// Multi-level tone-table error diffusion: the ScatterBinaryKernel walk with a
// smaller threshold (the noise value halved for 3..7 levels, quartered for 8
// and more) and the level written as bits over two or three bit planes.  The
// multi-level rule itself lives in the tone table.
#include "kernels/kernels.h"
#include "kernels/scatter_walk.h"

namespace tarvisk {

// Two bit planes: a level of 4 or more keeps only its two low bits.
constexpr ScatterRule kFourLevelRule{1, 2, true, true, false};
constexpr ScatterRule kEightLevelRule{2, 3, true, true, false};

void ScatterFourLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  ScatterWalk<kFourLevelRule>(planes[index]);
}

void ScatterEightLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* /*roles*/) {
  ScatterWalk<kEightLevelRule>(planes[index]);
}

}  // namespace tarvisk
