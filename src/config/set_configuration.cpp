// Applying a configuration: normalise the caller's record, skip an unchanged
// configuration, validate, select, create the converter, load the tables,
// prepare the working colour tables and store the accepted record.
#include <cstring>

#include "core/world.h"
#include "config/config.h"
#include "config/refusal.h"
#include "diag/diagnostics.h"

namespace tarvisk {
namespace {

// The six-dye head with fewer dyes prints as this four-dye product.
constexpr int32_t kSixDyeFallbackProduct = 10;
constexpr uint32_t kRandomSeed = 1;

// The fields an unchanged configuration is recognised by.  Dye kinds and
// calibrations, the colour adjustments, the gain step and forceGrayPlain are
// not among them: changing only those keeps the tables built before.
enum class Comparison { kSame, kDifferent, kUnreadable };

Comparison Compare(const Configuration& stored, const Configuration& next) {
  if (stored.inputFormat != next.inputFormat || stored.inputXRes != next.inputXRes ||
      stored.inputYRes != next.inputYRes || stored.maxInputWidth != next.maxInputWidth ||
      stored.halftoning != next.halftoning || stored.mediaType != next.mediaType ||
      stored.productType != next.productType || stored.printQuality != next.printQuality ||
      stored.dyeCount != next.dyeCount || stored.intensity != next.intensity || stored.grayscale != next.grayscale)
    return Comparison::kDifferent;
  // The counts agree and the stored one was valid, so at most six dyes are read.
  if (next.dyes == nullptr) return Comparison::kUnreadable;
  for (uint16_t i = 0; i < next.dyeCount; ++i) {
    const DyeDescriptor& a = stored.dyes[i];
    const DyeDescriptor& b = next.dyes[i];
    if (a.levels != b.levels || a.xRes != b.xRes || a.yRes != b.yRes) return Comparison::kDifferent;
  }
  return Comparison::kSame;
}

void ClearTableHandles(World* world) {
  world->matrix = nullptr;
  for (auto& h : world->blackNonSquare) h = nullptr;
  for (auto& h : world->colorNonSquare) h = nullptr;
  for (auto& h : world->blackLevelCuts) h = nullptr;
  for (auto& h : world->colorLevelCuts) h = nullptr;
  for (auto& h : world->toneTables) h = nullptr;
  world->pairModeTable = nullptr;
  world->tetraOffsets = nullptr;
  world->colorCache = nullptr;
  world->primaryLut = nullptr;
  world->secondaryLut = nullptr;
  for (auto& h : world->rowBuffers) h = nullptr;
  world->noiseTable = nullptr;
  for (auto& h : world->distanceRows) h = nullptr;
  for (auto& h : world->errorRows) h = nullptr;
  world->blackWidth = 0;
  world->colorWidth = 0;
}

// The normalisation of the caller's record on entry.
void Normalise(Configuration* config) {
  if (config->productType == kSixDyeProduct && config->dyeCount != 6) config->productType = kSixDyeFallbackProduct;
  if (config->dyeCount == 1) config->grayscale = 1;
}

// Steps after a valid configuration; any failure is returned for the
// caller to release everything.  Every refusal on the way says why.
int32_t Build(World* world, Configuration* config, NxRefusal* why) {
  world->outputRowCounter = 0;
  world->bandRowCounter = 0;
  ClearTableHandles(world);

  int32_t status = ApplySelection(world, config, config, why);
  if (Failed(status)) return status;
  status = ConverterFactory(world, config, why);
  if (status != 0) return status;
  uint32_t count = 0;
  status = LoadTables(world, config, &count, 1, why);
  if (Failed(status)) return status;
  if (config->inputFormat != NX_INPUT_KCMY) {
    status = LutPreparation(world, config, why);
    if (Failed(status)) return status;
  }

  // The stored record owns its dyes: the pointer is redirected into the World.
  DyeDescriptor* hostDyes = config->dyes;
  std::memmove(world->storedDyes, hostDyes, sizeof(DyeDescriptor) * config->dyeCount);
  std::memmove(&world->config, config, sizeof(Configuration));
  world->config.dyes = world->storedDyes;
  world->configured = 1;
  return 0;
}

}  // namespace

int32_t SetConfiguration(World* world, Configuration* config) {
  if (world == nullptr || config == nullptr) return NX_ERR_EXCEPTION;
  Normalise(config);

  if (world->configured) {
    const Comparison comparison = Compare(world->config, *config);
    if (comparison == Comparison::kUnreadable) return NX_ERR_EXCEPTION;
    if (comparison == Comparison::kSame) return 0;
    ReleaseTables(world);
  }

  if (world->ownRandom)
    world->randomState = world->randomSeed;
  else
    SeedRandom(kRandomSeed);
  const int32_t validity = Validate(world, config);
  // A record that cannot be read (no dyes, zero resolution) is a fault.
  if (validity == NX_ERR_EXCEPTION) return NX_ERR_EXCEPTION;

  DiagnosticsBlock* diagnostics = world->diagnostics;
  if (diagnostics == nullptr) return NX_ERR_EXCEPTION;
  if (diagnostics->configDumpOn) WriteConfigurationDump(diagnostics, config, world->processorCode);

  int32_t status = Failed(validity) ? validity : Build(world, config, nullptr);
  if (Failed(status)) {
    ReleaseTables(world);
    return status;
  }
  return 0;
}

int32_t CheckConfiguration(const Configuration* config, NxRefusal* why, uint32_t* bytesOut) {
  NxRefusal local{};
  if (why == nullptr) why = &local;
  *why = NxRefusal{};
  if (bytesOut) *bytesOut = 0;
  if (config == nullptr) return Refuse(why, NX_ERR_EXCEPTION, "config", 0, "the configuration record is missing");

  // The record as NxSetConfiguration would apply it, on a World of its own
  // that is released again: the host's record and Worlds stay untouched.
  Configuration record = *config;
  Normalise(&record);
  World scratch{};
  int32_t status = Validate(&scratch, &record, why);
  if (!Failed(status)) status = Build(&scratch, &record, why);
  ReleaseTables(&scratch);
  if (!Failed(status) && bytesOut) {
    World counting{};
    status = Validate(&counting, &record, why);
    if (!Failed(status)) status = ApplySelection(&counting, &record, nullptr, why);
    if (!Failed(status)) status = LoadTables(&counting, &record, bytesOut, 0, why);
  }
  why->status = status;
  return status;
}

}  // namespace tarvisk
