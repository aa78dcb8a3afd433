// Byte helpers shared by every table maker: little-endian words and the
// 28-byte descriptor.
#include "tablegen.h"

namespace tablegen {

Bytes Descriptor(Kind kind, const std::array<uint16_t, kDescriptorParams>& params) {
  Bytes d(kDescriptorSize, 0);
  PutU16(d, 4, static_cast<uint16_t>(kind));
  PutU16(d, 6, 1);
  // Parameter i sits at byte 8 + 2i, so params[2] lands at 12; bytes 0 to 3 stay zero.
  for (size_t i = 0; i < kDescriptorParams; ++i) PutU16(d, 8 + 2 * i, params[i]);
  return d;
}

void Append(Bytes& payload, const Bytes& tail) { payload.insert(payload.end(), tail.begin(), tail.end()); }

// b must already reach past at + 1, since nothing here grows it; 0x1234 is stored as 34 12.
void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void PutI16(Bytes& b, size_t at, int16_t v) { PutU16(b, at, static_cast<uint16_t>(v)); }

void PutI32(Bytes& b, size_t at, int32_t v) {
  // Shifting the unsigned copy keeps the two's complement bits: -2 gives FE FF FF FF.
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

// Built on the first call; later calls return the same object, so report lines accumulate.
Report& GlobalReport() {
  static Report report;
  return report;
}

}  // namespace tablegen
