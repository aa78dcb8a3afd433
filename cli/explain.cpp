// Explains a refused configuration in words: the first rule it breaks, in
// the order the library checks them.
#include <set>
#include <utility>

#include "job.h"
#include "names.h"
#include "platform/platform.h"

namespace cli {

namespace {
using Pair = std::pair<int, int>;
// The first set serves one and four dyes, the second six dyes, which therefore cannot go to 1200
// dpi.
const std::set<Pair> kPairsA = {{300, 300}, {600, 300}, {600, 600}, {1200, 600}, {1200, 1200}};
const std::set<Pair> kPairsB = {{300, 300}, {600, 300}, {600, 600}};

std::string PairText(const DyeDescriptor& d) { return std::to_string(d.xRes) + " x " + std::to_string(d.yRes); }

std::string PairsText(const std::set<Pair>& pairs) {
  std::string text;
  for (const auto& p : pairs) text += (text.empty() ? "" : ", ") + std::to_string(p.first) + " x " + std::to_string(p.second);
  return text;
}

// One dye group's resolution against the input resolution.
std::string CheckGroup(const char* group, const DyeDescriptor& d, const Configuration& c, const std::set<Pair>& pairs) {
  if (!pairs.count({d.xRes, d.yRes}))
    return std::string(group) + " resolution " + PairText(d) + " is not allowed (allowed: " + PairsText(pairs) + ")";
  // The remainders need an input resolution other than 0, which ExplainRefusal has made sure of
  // before it calls this. 600 over an input of 400 leaves 200 and is refused.
  if (d.xRes < c.inputXRes || d.yRes < c.inputYRes || d.xRes % c.inputXRes || d.yRes % c.inputYRes)
    return std::string(group) + " resolution " + PairText(d) + " is not a whole multiple of the input resolution " +
           std::to_string(c.inputXRes) + " x " + std::to_string(c.inputYRes);
  return "";
}

// Reads one byte of a table with 9 bytes per column, 8 columns per depth and 3 depths per row: row
// 1, depth 2, column 3, byte 0 lies at 216 + 144 + 27 = 387. Gives -1 when the table cannot be
// had; callers compare with 0, so that does not count as a refusal.
int SelectionByte(int row, int depth, int column, int byte) {
  tarvisk::TableHandle handle = nullptr;
  const void* data = nullptr;
  if (tarvisk::FindTable(tarvisk::kTableType, 900, &handle) != 0 || tarvisk::LockTable(handle, &data) != 0) return -1;
  // Copied out before FreeTable, because data belongs to the handle.
  const int value = static_cast<const uint8_t*>(data)[row * 216 + depth * 72 + column * 9 + byte];
  tarvisk::FreeTable(handle);
  return value;
}
}  // namespace

// Returns an empty string when no rule is broken. The order is more than wording: the dye count,
// the zero test and the product and media ranges protect the indexing and divisions further down.
std::string ExplainRefusal(const Configuration& c, const std::vector<DyeDescriptor>& dyes) {
  const size_t n = dyes.size();
  if (n != 1 && n != 4 && n != 6) return "a dye set of " + std::to_string(n) + " dyes is not supported (1, 4 or 6)";
  if (c.inputXRes == 0 || c.inputYRes == 0) return "the input resolution must not be 0";
  // A kind that does not occur leaves its index at 0. With a single dye, C and K are thus the same
  // descriptor.
  int k = 0, cy = 0, m = 0, y = 0, cl = 0, ml = 0;
  for (size_t i = 0; i < n; ++i) {
    switch (dyes[i].kind) {
      case 0: k = int(i); break;
      case 2: cy = int(i); break;
      case 3: cl = int(i); break;
      case 4: m = int(i); break;
      case 5: ml = int(i); break;
      case 6: y = int(i); break;
    }
  }
  const DyeDescriptor &K = dyes[k], &C = dyes[cy];
  std::string why;
  if (n == 1) {
    why = CheckGroup("black", K, c, kPairsA);
  } else if (n == 4) {
    // Only horizontal resolutions are compared here; the colour group is then checked by cyan's
    // pair.
    if (C.xRes != dyes[m].xRes || C.xRes != dyes[y].xRes) return "cyan, magenta and yellow must have the same horizontal resolution";
    why = CheckGroup("black", K, c, kPairsA);
    if (why.empty()) why = CheckGroup("colour", C, c, kPairsA);
    if (why.empty() && (K.xRes < C.xRes || K.yRes < C.yRes))
      why = "black (" + PairText(K) + ") must not be coarser than the colours (" + PairText(C) + ")";
  } else {
    // Unlike with four dyes, nothing here asks that black be at least as fine as the colours.
    for (int i : {cl, m, ml, y})
      if (dyes[i].xRes != C.xRes) return "all five colour dyes must have the same horizontal resolution";
    why = CheckGroup("black", K, c, kPairsB);
    if (why.empty()) why = CheckGroup("colour", C, c, kPairsB);
  }
  if (!why.empty()) return why;
  const bool nonSquare = K.xRes != K.yRes || (n > 1 && C.xRes != C.yRes);
  const int p = c.productType;
  if (nonSquare && n != 6 && std::set<int>{8, 9, 11, 17, 18, 19, 21, 22}.count(p))
    return ProductName(p) + " needs square dots (equal horizontal and vertical resolution)";
  if ((p == 7 || p == 10 || p == 12) && (K.levels > 2 || (n > 1 && C.levels > 2)))
    return ProductName(p) + " prints two levels per dye only";
  // The range is tested first, so kProducts is not indexed outside 0..22. A negative row marks a
  // product without a place in the selection table.
  if (p < 0 || p > 22 || kProducts[p].row < 0) return "product " + ProductName(p) + " (" + std::to_string(p) + ") is not supported";
  if (c.mediaType < 0 || c.mediaType > 18 || kMedia[c.mediaType].row < 0)
    return "media " + MediaName(c.mediaType) + " (" + std::to_string(c.mediaType) + ") is not supported";
  if (c.printQuality < 0 || c.printQuality > 3) return "print quality " + std::to_string(c.printQuality) + " is not 0..3";
  // The table has three depths, so qualities 2 and 3 share the last one.
  const int row = kProducts[p].row, column = kMedia[c.mediaType].row, depth = c.printQuality > 2 ? 2 : c.printQuality;
  if (SelectionByte(row, depth, column, 0) == 0)
    return ProductName(p) + " does not print on " + MediaName(c.mediaType) + " at " + QualityName(c.printQuality) +
           " quality";
  // Byte 3 at 0 means no black plane, which rules out a set whose only dye is black.
  if (SelectionByte(row, depth, column, 3) == 0 && n == 1)
    return ProductName(p) + " on " + MediaName(c.mediaType) + " prints no black plane, so a black-only dye set cannot print";
  // The quotients are exact, since CheckGroup has let only whole multiples through. At a factor of
  // 2 the widest input is 32764, because 32765 would need 65530 dots.
  const uint32_t width = c.maxInputWidth;
  if (width * (K.xRes / c.inputXRes) > 65528 || width * (C.xRes / c.inputXRes) > 65528)
    return "the input width " + std::to_string(width) + " is too wide for the dye resolutions (at most 65528 dots per row)";
  if (p == 12 && (c.intensity < -2 || c.intensity > 2)) return "intensity must be -2..2 on " + ProductName(p);
  if (p == 12 && n == 1 && c.inputFormat != NX_INPUT_KCMY) return ProductName(p) + " cannot print gray with one dye";
  return "";
}

}  // namespace cli
