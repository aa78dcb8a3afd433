// Records shared by the band engine, the converters and the kernels: the
// per-plane halftoning record, the contone rows, the tables locked for a band.
#pragma once

#include <cstdint>

#include "core/vocabulary.h"

namespace tarvisk {

struct DyeRoles {
  uint16_t role[kMaxDyes];
};

struct HalftonePlane;
// kernel(planes, index, roles): halftones one output row of planes[index]
// (joint kernels reach their other planes through roles).
using HalftoneKernel = void (*)(HalftonePlane* planes, uint16_t index, const DyeRoles* roles);

struct HalftonePlane {
  uint32_t kind;                  // dye kind 0..7
  uint32_t paired;                // 1 for C High, M High (and C Low, M Low in the six-dye product)
  uint8_t partner;                // index of the paired plane (method 4)
  uint16_t pixelCount;            // contone samples to halftone, a multiple of 8
  const uint8_t* input;           // first contone sample
  const uint8_t* partnerInput;    // the partner plane's input (method 4)
  uint8_t* out0;                  // first bit plane
  uint8_t* out1;                  // second bit plane, or the doubled second row
  uint8_t* out2;                  // third bit plane (8 levels)
  const uint8_t* matrixRow;       // threshold row, column 0
  const uint8_t* matrixRowAlt;    // threshold row of the doubled second row
  uint16_t matrixPhase;           // column phase of the kind group
  uint16_t startPixel;            // index of the first processed sample in the row
  uint16_t matrixLast;            // period - 1
  uint16_t matrixStride;          // bytes between matrix rows (0 without stride byte)
  const uint8_t* levelCuts[3];    // level-cut tables, darkest first (levels > 2)
  uint16_t levels;                // output levels of the dye
  const uint8_t* toneTable;       // ToneTable of the kind group
  const uint8_t* pairModeTable;   // 16 x 16 cyan/magenta modes (split mode only)
  const int16_t* noiseTable;      // 768 values in three arrays of 256
  uint8_t lowCut;                 // 3 for black, 4 otherwise
  int16_t* errorRow;              // positioned at startPixel (guard entry before)
  uint8_t* distanceRow;           // positioned at startPixel
  uint8_t* partnerDistanceRow;    // the partner's distance row (method 4)
  int16_t noiseIndex;             // start in the noise sequence, 0..255
  int16_t rowParity;              // 1 left to right, 0 right to left
  uint32_t squarePixels;          // yRes == xRes
  uint32_t secondRow;             // 1 while producing the doubled second row
  uint32_t skip;                  // 1: no kernel runs for this plane in this row
  HalftoneKernel kernel;
};

struct ColorantRow {
  uint8_t* buffer;    // contone row, one byte per sample (locked per band)
  uint32_t capacity;  // buffer size in bytes
  uint16_t start;     // first non-white sample, a multiple of 8
  uint16_t count;     // samples from start, a multiple of 8; 0 = nothing to print
};

// Addresses locked for the current band and the span and matrix rows of the
// current row.  Cleared at the start of every band.
struct BandTables {
  uint16_t spanWidth;             // span width of the current input row
  const void* inputRecord;        // the current input record
  int32_t spanByteOffset;         // byte offset of the span's first group in plane 0
  int32_t spanFirstSample;        // spanByteOffset / sample stride
  int32_t prevByteOffset;         // converter's record of the previous row
  uint16_t prevSpanWidth;
  int32_t prevFirstSample;
  const uint8_t* blackLevelCuts[3];
  const uint8_t* colorLevelCuts[3];
  const uint8_t* toneTables[4];   // black, cyan, magenta, yellow
  const uint8_t* pairModeTable;
  const uint16_t* tetraOffsets;   // TetraOffsetTable, 512 x 8 byte offsets
  uint32_t* colorCache;           // 4096 x (key, value)
  uint8_t* primaryLut;            // working ColorLut
  uint8_t* secondaryLut;          // second working ColorLut (six dyes)
  const uint8_t* blackNonSquare[2];  // first, second
  const uint8_t* colorNonSquare[2];
  uint8_t matrixLast;             // matrix period - 1
  uint8_t matrixStride;           // stride byte (0 when the matrix has none)
  uint16_t phaseK, phaseC, phaseM;
  const uint8_t* matrixRowK;
  const uint8_t* matrixRowK2;     // second black row (doubled black rows)
  const uint8_t* matrixRowC;      // kinds 2, 3
  const uint8_t* matrixRowM;      // kinds 4, 5, 6
  const uint32_t* palette;        // the World's palette (input format 2)
  const int16_t* noiseTable;
  int16_t* errorRows[kGroupCount];         // positioned, by Group
  uint8_t* distanceRows[kGroupCount];      // positioned, by Group
  int16_t* errorRowBases[kGroupCount];     // one entry past the front guard
  uint8_t* distanceRowBases[kGroupCount];
  const uint8_t* prevRowData[3];  // previous row's plane data; null = none
  uint32_t prevRowBytes[3];       // bytes of each previous plane the skip test may read (converter)
};

}  // namespace tarvisk
