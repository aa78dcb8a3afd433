// Colour adjustment: tone curve, saturation and white point, applied to the
// colour of every lookup-table node while the working tables are prepared
// (never to the host's pixels).
#pragma once

#include <array>
#include <cstdint>

namespace tarvisk {

using CurveTable = std::array<int32_t, 256>;

namespace curves {
// Identity, for setting 0 and every setting outside -2..2.
const CurveTable& Identity();
// New saturation (x 255) for an old one, by the saturation setting.
const CurveTable& Saturation(int32_t setting);
// Tone curve applied to each channel, by the tone setting.
const CurveTable& Tone(int32_t setting);
}  // namespace curves

class ColorAdjustment {
 public:
  // The source white; both changes off.
  ColorAdjustment();

  void SetupAdjustment(int32_t colorTemperature, int32_t tone, int32_t saturation);
  // Three bytes in, three bytes out.
  void ApplyAdjustment(uint8_t& r, uint8_t& g, uint8_t& b) const;

  const int32_t* saturationCurve;
  const int32_t* channelCurve;
  int32_t saturationSetting;
  int32_t toneSetting;
  double whiteX;  // X of the target white (Y is 1)
  double whiteZ;  // Z of the target white
};

}  // namespace tarvisk
