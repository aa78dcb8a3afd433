/*
 * Writes one library table out as text. DescribeTable fetches the table, finds its family by
 * identifier and prints a heading and, where there is one, the trailing descriptor. The family's
 * kind string then picks the layout: matrices, tone, noise, colour and selection tables each have
 * their own, and the rest are dumped as bytes. Colour tables are not read directly; the library is
 * asked again for each colour.
 */
#include "tableinfo.h"

#include <cstdio>

#include "names.h"
#include "tarvisk.h"

namespace cli {

namespace {

// Fourteen 16-bit values at the very end of the table.
constexpr uint32_t kDescriptorBytes = 28;

// One family, with first and last both inclusive. The kind is printed in the heading and also
// compared in DescribeTable to choose the layout, so rewording it here can send a table to the
// plain byte dump.
struct Known {
  uint16_t first, last;
  uint32_t payload;
  bool descriptor;
  const char* kind;
};
// The table families by identifier range: payload size and whether a
// descriptor follows.
constexpr Known kFamilies[] = {
    {100, 100, 517, true, "threshold matrix"},    {102, 102, 16389, true, "threshold matrix"},
    {103, 103, 4805, true, "threshold matrix"},   {104, 104, 68, true, "threshold matrix (no stride byte)"},
    {105, 105, 517, true, "threshold matrix"},    {120, 121, 1536, true, "noise table"},
    {122, 122, 8192, true, "interpolation offsets"}, {123, 123, 256, false, "cyan/magenta pair modes"},
    {140, 140, 20, true, "gain table"},           {150, 162, 256, true, "non-square table"},
    {201, 366, 19652, true, "colour table"},      {600, 604, 256, true, "intensity curve"},
    {630, 642, 256, false, "level-cut table"},    {650, 665, 256, true, "gray black curve"},
    {701, 712, 1024, true, "tone table"},         {800, 802, 1024, true, "tone table"},
    {850, 859, 0, false, "dye amount model"},     {900, 900, 2376, false, "selection table"},
    {995, 995, 2, false, "diagnostics switches"}, {996, 996, 12, false, "diagnostics base path"},
};

// One call adds at most 255 characters, the rest being cut off by snprintf; long lines are
// therefore built from several calls.
void Append(std::string& text, const char* format, auto... args) {
  char line[256];
  std::snprintf(line, sizeof line, format, args...);
  text += line;
}

}  // namespace

// Appends to text without clearing it, so after a bad colour argument it already holds the
// heading. Only colour tables look at args.
bool DescribeTable(uint16_t id, const std::vector<std::string>& args, std::string& text, std::string& error) {
  NxTableDescription table{};
  if (NxDescribeTable(id, 0, &table) != 0) {
    error = "table " + std::to_string(id) + " does not exist";
    return false;
  }
  const uint8_t* t = table.bytes;
  const uint32_t size = table.size;
  const Known* family = nullptr;
  // The ranges do not overlap, so at most one family matches and the loop needs no early exit.
  for (const Known& k : kFamilies)
    if (id >= k.first && id <= k.last) family = &k;
  Append(text, "table %u: %s, %u bytes\n", id, family ? family->kind : "unknown", size);
  // The size is checked against the descriptor first, because the unsigned subtraction would wrap
  // on a smaller table.
  const bool hasDescriptor = family && family->descriptor && size >= kDescriptorBytes && size - kDescriptorBytes >= 256;
  if (hasDescriptor) {
    text += "descriptor:";
    for (uint32_t i = 0; i < 14; ++i) {
      const uint8_t* d = t + size - kDescriptorBytes + 2 * i;
      // Low byte first: bytes 44 and 1 print as 300.
      Append(text, " %u", d[0] | d[1] << 8);
    }
    text += "\n";
  }
  const std::string kind = family ? family->kind : "";
  // Compared as a prefix so that table 104, whose kind has a remark after it, is included.
  if (kind.rfind("threshold matrix", 0) == 0) {
    // Stored less one, so a single byte can express a period of 256. Table 104 has no stride byte:
    // its phases and rows start one byte earlier and its rows are exactly one period apart.
    const int period = t[0] + 1;
    const bool stride = id != 104;
    const int step = stride ? t[1] : period;
    const uint8_t* rows = t + (stride ? 5 : 4);
    const uint8_t* phases = t + (stride ? 2 : 1);
    Append(text, "period %d, stride %d, phases K %d C %d M %d\n", period, step, phases[0], phases[1], phases[2]);
    const int shown = period < 16 ? period : 16;
    for (int r = 0; r < shown; ++r) {
      for (int c = 0; c < shown; ++c) Append(text, "%4d", rows[r * step + c]);
      text += "\n";
    }
    if (shown < period) Append(text, "(first %d x %d of %d x %d)\n", shown, shown, period, period);
  } else if (kind == "tone table") {
    text += "  value range  base  step  fractions (first..last)\n";
    int start = 0;
    // Groups neighbouring values with equal base and step. The loop runs one past the last entry
    // to close the final group, and testing v == 256 first keeps that pass from reading beyond the
    // table. If the base first changes at 64, the line reads 0..63 and the next group starts at
    // 64.
    for (int v = 1; v <= 256; ++v) {
      if (v == 256 || t[v * 4] != t[start * 4] || t[v * 4 + 2] != t[start * 4 + 2]) {
        Append(text, "  %3d..%-3d     %3d   %3d   A %d..%d  B %d..%d\n", start, v - 1, t[start * 4], t[start * 4 + 2],
               t[start * 4 + 1], t[(v - 1) * 4 + 1], t[start * 4 + 3], t[(v - 1) * 4 + 3]);
        start = v;
      }
    }
  } else if (kind == "noise table") {
    const auto* n = reinterpret_cast<const int16_t*>(t);
    for (int a = 0; a < 3; ++a) {
      Append(text, "array %d:", a);
      // Steps of 17 give 16 samples that include both ends, 0 and 255. The third array is shown
      // unsigned, so a stored -1 prints as 65535.
      for (int i = 0; i < 256; i += 17) Append(text, " [%d]=%d", i, a == 2 ? int(uint16_t(n[a * 256 + i])) : n[a * 256 + i]);
      text += "\n";
    }
  } else if (kind == "colour table") {
    std::vector<uint32_t> colours = {0xFFFFFF, 0x808080, 0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    if (!args.empty()) {
      if (args.size() != 3) {
        error = "table " + std::to_string(id) + ": a colour is three values R G B, not " + std::to_string(args.size());
        return false;
      }
      uint32_t c = 0;
      for (size_t i = 0; i < 3; ++i) {
        const auto v = ParseArgument(std::string(1, "RGB"[i]), args[i], 0, 255, error);
        if (!v) return false;
        // Red ends up in the highest of the three bytes: 255 128 0 becomes 0xFF8000, the form the
        // library query takes.
        c = c << 8 | uint32_t(*v);
      }
      colours = {c};
    }
    text += "  R   G   B  ->   K   C   M   Y (interpolated as the converters do)\n";
    for (uint32_t c : colours) {
      NxTableDescription looked{};
      NxDescribeTable(id, c, &looked);
      // Black is in the lowest byte and yellow in the highest, hence the order of the shifts.
      const uint32_t v = looked.colorants;
      Append(text, "%3u %3u %3u  -> %3u %3u %3u %3u\n", c >> 16, (c >> 8) & 0xFF, c & 0xFF, v & 0xFF, (v >> 8) & 0xFF,
             (v >> 16) & 0xFF, v >> 24);
    }
  } else if (kind == "selection table") {
    text += "records: colour/gray/black plane/method/black level/colour level/fourth level, '-' not supported\n";
    // Eleven rows of 216 bytes cover the table's 2376, in the layout ReadSelection uses. Rows and
    // columns are its mapped indices, not product and media codes.
    for (int row = 0; row < 11; ++row)
      for (int depth = 0; depth < 3; ++depth) {
        Append(text, "  row %2d depth %d:", row, depth);
        for (int column = 0; column < 8; ++column) {
          const uint8_t* r = t + row * 216 + depth * 72 + column * 9;
          if (r[0] == 0) text += " -";
          else Append(text, " %u/%u/%u/%u/%u/%u/%u", r[0], r[1], r[3], r[4], r[5], r[6], r[8]);
        }
        text += "\n";
      }
  } else {
    // Leaves out the descriptor, which has been printed already. At most 64 bytes are shown, 16 to
    // a line, with dots when more follow.
    const uint32_t payload = hasDescriptor ? size - kDescriptorBytes : size;
    const uint32_t shown = payload < 64 ? payload : 64;
    for (uint32_t i = 0; i < shown; ++i) Append(text, "%s%3u", i % 16 ? " " : (i ? "\n" : ""), t[i]);
    Append(text, "\n%s\n", shown < payload ? "..." : "");
  }
  return true;
}

}  // namespace cli
