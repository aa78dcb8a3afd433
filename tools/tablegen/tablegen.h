// The table generator: every data table of the library, made from its rule or
// from its design, written as data/tables/NNN.bin.  Everything here is
// deterministic (fixed seeds, no clock, no threads whose order matters), so a
// second run reproduces the committed files byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tablegen {

using Bytes = std::vector<uint8_t>;

// Kind codes of the 28-byte descriptor that follows most payloads.
enum class Kind : uint16_t {
  kColorTable = 1,
  kToneTable = 2,
  kNoiseTable = 3,
  kThresholdMatrix = 4,
  kGrayCurve = 5,
  kIntensityCurve = 6,
  kGainTable = 7,
  kNonSquareTable = 8,
  kInterpolationOffsets = 10,
};

constexpr size_t kDescriptorSize = 28;
constexpr size_t kDescriptorParams = 10;  // words 4..13

// Fourteen little-endian 16-bit words: 0, 0, kind, 1, then the parameters.
Bytes Descriptor(Kind kind, const std::array<uint16_t, kDescriptorParams>& params);
void Append(Bytes& payload, const Bytes& tail);
void PutU16(Bytes& b, size_t at, uint16_t v);
void PutI16(Bytes& b, size_t at, int16_t v);
void PutI32(Bytes& b, size_t at, int32_t v);

// Every table, by identifier (ordered, so output order is fixed).
using TableSet = std::map<int, Bytes>;

// ---- The selection table (900) --------------------------------------------
constexpr int kRows = 11, kDepths = 3, kColumns = 8, kRecordSize = 9;
struct SelectionRecord {
  uint8_t bytes[kRecordSize];
};
// The shipped records, [row][depth][column].
const SelectionRecord& Selection(int row, int depth, int column);
Bytes SelectionTable();

// ---- Rule tables ----------------------------------------------------------
void AddRuleTables(TableSet& tables);

// ---- Designed tables -------------------------------------------------------
void AddToneTables(TableSet& tables);       // 701..712, 800..802 (rule parts and tuned fractions)
// Tone table id with the two fractions of a pair table (707, 711) moved
// apart by pairSpread of the step mid-band; empty for an unknown id.
Bytes ToneTableWithSpread(int id, double pairSpread);
void AddLevelCutTables(TableSet& tables);   // 630..642
void AddGrayCurves(TableSet& tables);       // 650..665
void AddDyeAmountTables(TableSet& tables);  // 850..859
void AddNoiseTables(TableSet& tables);      // 120, 121
void AddThresholdMatrices(TableSet& tables);  // 100, 102..105
void AddColorTables(TableSet& tables);      // 201, 210..366

// Measured figures for docs/TABLES.md, printed with --report.
struct Report {
  std::vector<std::string> lines;
};
Report& GlobalReport();

}  // namespace tablegen
