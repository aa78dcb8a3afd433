// Colour converters: one object per configuration turns the current input row
// into one contone byte per output sample and dye (the World's ColorantRows).
#pragma once

#include <cstdint>

struct World;  // the per-job context (global: the C header declares it)

namespace tarvisk {


class ColorConverter {
 public:
  ColorConverter() = default;
  // Virtual so that the World can delete whichever class it holds.
  virtual ~ColorConverter() = default;
  // Convert the input row described by the World's BandTables into the
  // ColorantRows and set their start and count.
  virtual void GeneratePixels(World* world) = 0;
  // 1 when the working-table preparation must allocate the ColorCache.
  virtual int32_t UsesColorCache() = 0;

  int32_t ditherToggles[3] = {0, 0, 0};  // OddValueDither state for R, G, B
  int32_t ditherEnabled = 0;             // 1 at print quality Best
};

class InterleavedRgbConverter : public ColorConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 1; }
};

class InterleavedRgbSimdConverter : public InterleavedRgbConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 0; }
};

class PlanarRgbConverter : public ColorConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 1; }
};

class PlanarRgbSimdConverter : public PlanarRgbConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 0; }
};

class PaletteIndexConverter : public ColorConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 0; }
};

class KcmyCopyConverter : public ColorConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 0; }
};

class SixDyeConverter : public ColorConverter {
 public:
  void GeneratePixels(World* world) override;
  int32_t UsesColorCache() override { return 1; }
};

}  // namespace tarvisk
