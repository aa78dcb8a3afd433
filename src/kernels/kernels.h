// Every halftone kernel.  All share the HalftoneKernel signature and read only
// their HalftonePlanes; output bits are ORed in, leftmost sample in bit 7.
#pragma once

#include "core/records.h"

namespace tarvisk {

void EmptyKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

// Threshold matrix, one bit per sample.
void PatternBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void PatternBinaryStrideKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void PatternBinaryWideKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
// Threshold matrix, several levels per sample.
void PatternLevelsKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void PatternToneTableKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

// Tone-table error diffusion.
void ScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterThirdsBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterPatternBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterFourLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterEightLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

// Joint cyan/magenta and six-dye error diffusion.
void ScatterCyanMagentaBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterCyanMagentaFourLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterCyanMagentaEightLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterSixDyeKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterSixDyeSpacedKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

// Split-resolution kernels.
void PatternFourLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void ScatterPatternDoubleWidthKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void CyanMagentaPairKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

// Dot-spacing and distance-map error diffusion.
void SpacedScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void SpacedScatterMultiLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void DistanceScatterBinaryKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);
void DistanceScatterMultiLevelKernel(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

}  // namespace tarvisk
