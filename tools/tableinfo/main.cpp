// tarvisk_tableinfo NNN [R G B]
//
// Prints a data table as the library finds it (FindTable): its kind, size,
// descriptor and a readable summary -- a matrix as numbers, a tone table's
// bands, a colour table's node and interpolated value for an RGB colour
// (default 128 128 128), the selection records, curves as rows of numbers.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace {

using tarvisk::TableHandle;

// Pairs the label that main both prints and dispatches on with the payload length. A table is
// taken to have a descriptor only when its size is exactly payload + 28.
struct Info {
  const char* kind;
  uint32_t payload;  // bytes the library reads; the rest is the descriptor
};

// Range bounds are inclusive at both ends, and the ids that stand alone are tested first. InfoOf
// asks this only after its switch has found no match.
bool IsColorTable(int id) {
  if (id == 201 || id == 231 || id == 238 || id == 320) return true;
  const int ranges[][2] = {{210, 222}, {226, 229}, {240, 249}, {254, 265}, {270, 282},
                           {285, 298}, {300, 309}, {330, 340}, {350, 366}};
  for (const auto& r : ranges)
    if (id >= r[0] && id <= r[1]) return true;
  return false;
}

// The fixed sizes follow from the layouts the dump functions walk: 1024 is 256 values of 4 bytes,
// 19652 is 17*17*17 nodes of 4 bytes, and 2376 is 11*3*8 records of 9 bytes. Where the length
// varies, the payload is the size itself, so such a table never shows a descriptor.
Info InfoOf(int id, uint32_t size) {
  switch (id) {
    case 100: case 105: return {"threshold matrix", 517};
    case 102: return {"threshold matrix", 16389};
    case 103: return {"threshold matrix", 4805};
    case 104: return {"threshold matrix (no stride byte)", 68};
    case 120: case 121: return {"noise table", 1536};
    case 122: return {"interpolation offsets", 8192};
    case 123: return {"pair mode table", 256};
    case 140: return {"gain table", 20};
    case 900: return {"selection table", 2376};
    case 995: return {"diagnostics switches", 2};
    case 996: return {"diagnostics base path", size};
    default: break;
  }
  if (id >= 150 && id <= 162) return {"non-square table", 256};
  if (IsColorTable(id)) return {"colour table", 19652};
  if (id >= 600 && id <= 604) return {"intensity curve", 256};
  if (id >= 630 && id <= 642) return {"level-cut table", 256};
  if (id >= 650 && id <= 665) return {"gray black curve", 256};
  if ((id >= 701 && id <= 712) || (id >= 800 && id <= 802)) return {"tone table", 1024};
  if (id >= 850 && id <= 859) return {"dye amount model", size};
  return {"unknown", size};
}

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, because a byte of 128 or more shifted by
// 24 would not fit a signed int. The cast then brings back the sign.
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

void Bytes256(const uint8_t* t) {
  for (int row = 0; row < 16; ++row) {
    std::printf("  %3d:", row * 16);
    for (int i = 0; i < 16; ++i) std::printf(" %3u", t[row * 16 + i]);
    std::printf("\n");
  }
}

// Byte 0 holds the period minus one, so a period of 256 still fits in a byte. Then come the
// optional stride byte, three phase bytes and the rows. Without the stride byte the header is 4
// bytes and the rows are packed: 7 in byte 0 gives 4 + 8*8 = 68 bytes.
void Matrix(const uint8_t* t, bool strideByte) {
  const int period = t[0] + 1;
  const int stride = strideByte ? t[1] : period;
  const uint8_t* phases = t + (strideByte ? 2 : 1);
  const uint8_t* rows = phases + 3;
  int lo = 255, hi = 0;
  // Only the first period cells of each row count towards the range; bytes between period and
  // stride are skipped.
  for (int r = 0; r < period; ++r)
    for (int c = 0; c < period; ++c) lo = std::min<int>(lo, rows[r * stride + c]), hi = std::max<int>(hi, rows[r * stride + c]);
  std::printf("period %d, stride %d, phases K %u C %u M %u, values %d..%d\n", period, stride, phases[0], phases[1],
              phases[2], lo, hi);
  const int shown = std::min(period, 16);
  if (shown < period) std::printf("rows 0..%d, columns 0..%d:\n", shown - 1, shown - 1);
  for (int r = 0; r < shown; ++r) {
    std::printf(" ");
    for (int c = 0; c < shown; ++c) std::printf(" %3u", rows[r * stride + c]);
    std::printf("\n");
  }
}

// Groups neighbouring values that share byte 0 and byte 2 into one band and prints the span of
// bytes 1 and 3 inside it. If the pair first changes at 52, the line for 0-51 is printed and the
// next band starts at 52.
void ToneTable(const uint8_t* t) {
  std::printf("bands (value range: base level, step, byte 1 range, byte 3 range):\n");
  int first = 0;
  for (int v = 1; v <= 256; ++v) {
    // The pass with v = 256 lies past the last entry and exists to flush the final band. The v <
    // 256 test must come first so that entry 256 is never read.
    if (v < 256 && t[4 * v] == t[4 * first] && t[4 * v + 2] == t[4 * first + 2]) continue;
    int f1lo = 255, f1hi = 0, f3lo = 255, f3hi = 0;
    for (int u = first; u < v; ++u) {
      f1lo = std::min<int>(f1lo, t[4 * u + 1]), f1hi = std::max<int>(f1hi, t[4 * u + 1]);
      f3lo = std::min<int>(f3lo, t[4 * u + 3]), f3hi = std::max<int>(f3hi, t[4 * u + 3]);
    }
    std::printf("  %3d-%3d: level %u, step %3u, fraction %3d..%3d, second fraction %3d..%3d\n", first, v - 1,
                t[4 * first], t[4 * first + 2], f1lo, f1hi, f3lo, f3hi);
    first = v;
  }
}

void ColorTable(const uint8_t* t, int R, int G, int B) {
  // The high four bits pick a cell from 0 to 15, so the upper corner, cell + 1, reaches at most
  // node 16, the last of the 17 per axis.
  const int r = R >> 4, g = G >> 4, b = B >> 4;
  // Bits 1 to 3 give the position inside the cell in eighths; the lowest bit of the input has no
  // effect on the interpolated result.
  const int fr = (R >> 1) & 7, fg = (G >> 1) & 7, fb = (B >> 1) & 7;
  auto node = [&](int nr, int ng, int nb) { return t + 4 * (nr * 289 + ng * 17 + nb); };
  // Rounds to the nearest of 17 nodes spread over 0..255: 128 gives (2048 + 127) / 255 = 8.
  const uint8_t* n = node(std::min(16, (R * 16 + 127) / 255), std::min(16, (G * 16 + 127) / 255),
                          std::min(16, (B * 16 + 127) / 255));
  std::printf("nearest node to RGB %d %d %d: K %u C %u M %u Y %u\n", R, G, B, n[0], n[1], n[2], n[3]);
  int sum[4] = {0, 0, 0, 0};
  // Averages eight samples, of which fraction + 1 take the upper node on an axis. For 128 the cell
  // is 8 and the fraction 0, so k = 0 reads node 9 and the other seven read node 8; for 255 all
  // eight read node 16. Since the axes share k, at most four different nodes take part.
  for (int k = 0; k < 8; ++k) {
    const uint8_t* s = node(r + (k <= fr), g + (k <= fg), b + (k <= fb));
    for (int c = 0; c < 4; ++c) sum[c] += s[c];
  }
  std::printf("interpolated at RGB %d %d %d: K %d C %d M %d Y %d (total %d%%)\n", R, G, B, sum[0] / 8, sum[1] / 8,
              sum[2] / 8, sum[3] / 8, (sum[0] / 8 + sum[1] / 8 + sum[2] / 8 + sum[3] / 8) * 100 / 255);
  // A total of 255 counts as 100%, so four full channels would show as 400%.
  int maxTotal = 0;
  for (int i = 0; i < 4913; ++i) maxTotal = std::max(maxTotal, t[4 * i] + t[4 * i + 1] + t[4 * i + 2] + t[4 * i + 3]);
  std::printf("largest node total: %d%%\n", maxTotal * 100 / 255);
}

void Selection(const uint8_t* t) {
  std::printf("records: colour/gray/black plane/method/black level/colour level/fourth level (gain, byte 7)\n");
  for (int row = 0; row < 11; ++row)
    for (int depth = 0; depth < 3; ++depth) {
      std::printf("  row %2d depth %d:", row, depth);
      for (int col = 0; col < 8; ++col) {
        // A record is 9 bytes, a depth holds 8 of them (72) and a row holds 3 depths (216). Row 1,
        // depth 2, column 3 starts at 216 + 144 + 27 = 387.
        const uint8_t* r = t + row * 216 + depth * 72 + col * 9;
        if (r[0] == 0) std::printf(" -");
        else std::printf(" %u/%u/%u/%u/%u/%u/%u", r[0], r[1], r[3], r[4], r[5], r[6], r[8]);
        // Printed even after a "-", so a record with a zero first byte still reveals a nonzero
        // byte 2 or 7.
        if (r[2] || r[7]) std::printf("(%u,%u)", r[2], r[7]);
      }
      std::printf("\n");
    }
}

void Noise(const uint8_t* t) {
  const char* names[3] = {"array 0", "array 1", "array 2"};
  for (int a = 0; a < 3; ++a) {
    int lo = 32767, hi = -32768;
    for (int i = 0; i < 256; ++i) {
      // The cast to a signed 16-bit type restores negative entries: bytes FF FF read as 65535 and
      // become -1.
      const int v = static_cast<int16_t>(U16(t + 2 * (256 * a + i)));
      lo = std::min(lo, v), hi = std::max(hi, v);
    }
    std::printf("%s: %d..%d; first 16:", names[a], lo, hi);
    for (int i = 0; i < 16; ++i) std::printf(" %d", static_cast<int16_t>(U16(t + 2 * (256 * a + i))));
    std::printf("\n");
  }
}

}  // namespace

// Finds, locks, describes and dumps one table. Returns 2 for a wrong argument count, 1 when the
// table can't be found, locked or is too short, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: %s NNN [R G B]\n", argv[0]);
    return 2;
  }
  const int id = std::atoi(argv[1]);
  TableHandle handle = nullptr;
  // The range test runs before the narrowing cast; otherwise 65536 would wrap to 0 and look up a
  // different table.
  if (id < 0 || id > 65535 || tarvisk::FindTable(tarvisk::kTableType, static_cast<uint16_t>(id), &handle) != 0) {
    std::printf("table %d: not found\n", id);
    return 1;
  }
  const void* data = nullptr;
  if (tarvisk::LockTable(handle, &data) != 0) {
    std::printf("table %d: cannot be locked\n", id);
    return 1;
  }
  const auto* t = static_cast<const uint8_t*>(data);
  const uint32_t size = tarvisk::TableSize(handle);
  const Info info = InfoOf(id, size);
  std::printf("table %d: %s, %u bytes (payload %u)\n", id, info.kind, size, std::min(size, info.payload));
  if (size == info.payload + 28) {
    std::printf("descriptor:");
    for (int i = 0; i < 14; ++i) std::printf(" %u", U16(t + info.payload + 2 * i));
    std::printf("\n");
  } else {
    std::printf("no descriptor\n");
  }
  // Stops before a fixed-layout dump that indexes up to the payload size: a tone table of 1000
  // bytes ends here instead of being read to byte 1023.
  if (size < info.payload) {
    std::printf("table is shorter than its payload\n");
    return 1;
  }
  // The dispatch compares label text, so a label changed in InfoOf must change here too, or the
  // table drops to the plain 256-byte dump. Curves, level-cut and non-square tables go there on
  // purpose.
  const std::string kind = info.kind;
  // Matches by prefix because table 104 has a longer label; it is also the one matrix without a
  // stride byte.
  if (kind.rfind("threshold matrix", 0) == 0) Matrix(t, id != 104);
  else if (kind == "tone table") ToneTable(t);
  else if (kind == "colour table")
    ColorTable(t, argc == 5 ? std::clamp(std::atoi(argv[2]), 0, 255) : 128,
               argc == 5 ? std::clamp(std::atoi(argv[3]), 0, 255) : 128,
               argc == 5 ? std::clamp(std::atoi(argv[4]), 0, 255) : 128);
  else if (kind == "selection table") Selection(t);
  else if (kind == "noise table") Noise(t);
  else if (kind == "gain table")
    for (int g = 0; g < 5; ++g) std::printf("group %d: %u %u %u %u\n", g, t[4 * g], t[4 * g + 1], t[4 * g + 2], t[4 * g + 3]);
  else if (kind == "pair mode table")
    for (int m = 0; m < 16; ++m) {
      std::printf("  m %2d:", m);
      for (int c = 0; c < 16; ++c) std::printf(" %u", t[16 * m + c]);
      std::printf("\n");
    }
  else if (kind == "interpolation offsets")
    for (int e = 0; e < 4; ++e) {
      // Shows the first 4 entries, 16 bytes each, of the 512 that fill 8192 bytes.
      std::printf("  entry %d:", e);
      for (int j = 0; j < 8; ++j) std::printf(" %u", U16(t + 16 * e + 2 * j));
      std::printf("\n");
    }
  else if (kind == "dye amount model") {
    // Two 32-bit values come first, then a count at byte 8 and that many points, then a second
    // count and its points. With n = 3 the points are bytes 9..11, the second count is byte 12 and
    // the black points start at 13.
    const int n = t[8];
    std::printf("nominal colour %d, black %d\ncolour points (%d):", I32(t), I32(t + 4), n);
    for (int i = 0; i < n; ++i) std::printf(" %u", t[9 + i]);
    const int m = t[9 + n];
    std::printf("\nblack points (%d):", m);
    for (int i = 0; i < m; ++i) std::printf(" %u", t[10 + n + i]);
    std::printf("\n");
  } else if (kind == "diagnostics switches") std::printf("switch word %u\n", U16(t));
  else if (kind == "diagnostics base path")
    std::printf("length byte %u, path \"%.*s\"\n", t[0], static_cast<int>(strnlen(reinterpret_cast<const char*>(t + 1), size - 1)), t + 1);
  else Bytes256(t);
  // The dumps read through the locked pointer, so the unlock waits until after them, and the
  // handle is freed last.
  tarvisk::UnlockTable(handle);
  tarvisk::FreeTable(handle);
  return 0;
}
