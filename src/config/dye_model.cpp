// Dye amount compensation (product 20, four dyes): nominal and measured ink
// amounts per dye kind, and the mapping of a node value to the value that
// prints the compensated amount.
#include "config/dye_model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/world.h"

namespace tarvisk {

namespace {

// Replaces contone values so that a dye whose measured ink amount differs from the nominal one
// prints close to the nominal amount. The calls must come in order: ModelSetUp reads the model
// table, ModelSetDye takes each dye's calibration, then ModelAdjustNode or ModelAdjustValue
// rewrites values; the state field enforces this. Set-up also picks one of two methods: a search
// through the configuration's tone tables, or, without them, piecewise linear curves whose breaks
// come from the level-cut tables. Kinds 0 and 1 are black and 2 to 7 colour, and each group has
// its own points, breaks and switch.
constexpr int32_t kModelProduct = 20;
constexpr int kMaxPoints = 8;

// Model tables by media group (rows) and quality Best, Normal, Draft.
struct MediaGroup {
  int32_t media[8];
  // Number of media entries in use; the remaining slots are zero-filled, and 0 is itself a media
  // value.
  int count;
  uint16_t table[3];
};
constexpr MediaGroup kModelTables[] = {
    {{0}, 1, {852, 851, 850}},
    {{2, 10, 15, 16}, 4, {854, 853, 853}},
    {{3, 5, 9}, 3, {859, 858, 857}},
    {{4, 6, 7, 8, 11, 12, 13, 14}, 8, {856, 855, 855}},
};

int32_t ReadInt32(const uint8_t* p) {
  // Little-endian whatever the host, and free of alignment needs; the unsigned shifts keep a high
  // top byte from overflowing a signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Index of the first byte of a level-cut table matching the test, from `from`;
// -1 when none does.
template <class Test>
int FindIn(TableHandle handle, int from, Test test) {
  const void* data = nullptr;
  // A null handle, a short table and a failed lock all give -1, the same answer as no match.
  if (!handle || TableSize(handle) < kLevelCutBytes || Failed(LockTable(handle, &data))) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  int found = -1;
  for (int i = from < 0 ? 0 : from; i < 256; ++i)
    if (test(bytes[i])) {
      found = i;
      break;
    }
  UnlockTable(handle);
  return found;
}

// Breaks of one group without tone tables: 0 first, 255 at count - 1, and
// the inner ones from the level-cut tables.  False when a needed table is
// missing or the tables give no usable break.
bool DeriveBreaks(uint8_t breaks[8], uint16_t count, const TableHandle cuts[3], int adjust) {
  // Two points need no table, just the ends 0 and 255. Models with more than four points are
  // refused here and work only with tone tables.
  if (count < 2 || count > 4) return false;
  breaks[0] = 0;
  breaks[count - 1] = 255;
  if (count == 3) {
    const int first = FindIn(cuts[0], 0, [](uint8_t b) { return b != 0; });
    if (first < 0) return false;
    const int mid = first + adjust;
    // Breaks must rise strictly, because ValueToAmount divides by the distance between neighbours.
    // For example, a first nonzero byte at 100 with adjust -1 gives break 99.
    if (mid < 1 || mid > 254) return false;
    breaks[1] = static_cast<uint8_t>(mid);
  } else if (count == 4) {
    const int first = FindIn(cuts[1], 0, [](uint8_t b) { return b != 0; });
    if (first < 0) return false;
    const int b1 = first + adjust;
    const int b2 = FindIn(cuts[1], first, [](uint8_t b) { return b == 255; });
    // The test b2 <= b1 also catches the -1 of a failed search, since b1 is at least 1 by then.
    if (b1 < 1 || b2 <= b1 || b2 > 254) return false;
    breaks[1] = static_cast<uint8_t>(b1);
    breaks[2] = static_cast<uint8_t>(b2);
  }
  return true;
}

// Points a tone table needs: an amount is read at a sample's level and at
// the level above it, so the highest level of the table plus two.
uint16_t PointsNeeded(const uint8_t* tone) {
  // Each of the 256 entries takes four bytes, the level first. A highest level of 2 needs points 0
  // to 3, so the result is 4.
  int highest = 0;
  for (int v = 0; v < 256; ++v) highest = std::max<int>(highest, tone[4 * v]);
  return static_cast<uint16_t>(highest + 2);
}

}  // namespace

uint16_t DyeAmountModel::TableFor(int32_t quality, int32_t media) {
  // Quality indexes the table column directly, so it is checked first; the 0 returned here makes
  // ModelSetUp fail.
  if (quality < 0 || quality > 2) return 0;
  for (const MediaGroup& group : kModelTables)
    for (int i = 0; i < group.count; ++i)
      if (group.media[i] == media) return group.table[quality];
  return 0;
}

DyeAmountModel::~DyeAmountModel() { ReleaseToneTables(); }

void DyeAmountModel::ReleaseToneTables() {
  for (TableHandle& handle : lockedTone_) {
    // Only handles that were locked are stored, and clearing them makes a second call harmless.
    // The table pointers are dropped too, as they point into the unlocked data.
    if (handle) UnlockTable(handle);
    handle = nullptr;
  }
  blackToneTable = colorToneTable = fourthToneTable = nullptr;
}

int32_t DyeAmountModel::Fail(int32_t status) {
  state = kFailed;
  return status;
}

int32_t DyeAmountModel::ModelSetUp(World* world, int32_t productValue, int32_t qualityValue, int32_t mediaValue) {
  // A failed model cannot be set up again; a new object is needed.
  if (state == kFailed) return NX_ERR_FAILED;
  product = productValue;
  quality = qualityValue;
  media = mediaValue;
  // Other products succeed with the model inactive, so callers must test active as well as the
  // status.
  if (productValue != kModelProduct) {
    active = 0;
    state = kSetUp;
    return 0;
  }

  const uint16_t id = TableFor(qualityValue, mediaValue);
  if (id == 0) return Fail(NX_ERR_FAILED);
  TableHandle table = nullptr;
  int32_t status = FindTable(kTableType, id, &table);
  if (Failed(status)) return Fail(status);
  const void* data = nullptr;
  status = LockTable(table, &data);
  if (Failed(status)) {
    FreeTable(table);
    return Fail(status);
  }
  // Nominal amounts, then the colour points and the black points.
  const auto* bytes = static_cast<const uint8_t*>(data);
  const uint32_t size = TableSize(table);
  // Layout: colour nominal in bytes 0 to 3, black nominal in 4 to 7, the colour point count n in
  // byte 8 and its points from byte 9, then the black count m in byte 9 + n and its points. Each
  // count is checked before it is used to read further. With n = 4 and m = 2 the black count is
  // byte 13 and the size must be at least 16.
  bool good = size >= 10;
  uint32_t n = 0, m = 0;
  if (good) {
    n = bytes[8];
    good = n >= 2 && n <= kMaxPoints && 10 + n <= size;
  }
  if (good) {
    m = bytes[9 + n];
    good = m >= 2 && m <= kMaxPoints && 10 + n + m <= size;
  }
  if (good) {
    const int32_t colorNominal = ReadInt32(bytes), blackNominal = ReadInt32(bytes + 4);
    for (int32_t& v : nominal) v = colorNominal;
    nominal[0] = nominal[1] = blackNominal;
    // Measured amounts start equal to nominal, so a dye that is never reported is scaled by 1.
    std::memcpy(measured, nominal, sizeof measured);
    colorPointCount = static_cast<uint16_t>(n);
    blackPointCount = static_cast<uint16_t>(m);
    std::memcpy(colorPoints, bytes + 9, n);
    std::memcpy(blackPoints, bytes + 10 + n, m);
  }
  UnlockTable(table);
  FreeTable(table);
  if (!good) return Fail(NX_ERR_FAILED);

  if (world->toneTables[0]) {
    for (int32_t& v : useToneTable) v = 1;
    // Black, colour and fourth tone tables of the configuration, borrowed.
    const TableHandle handles[3] = {world->toneTables[0], world->toneTables[1], world->toneTables[3]};
    const uint8_t** targets[3] = {&blackToneTable, &colorToneTable, &fourthToneTable};
    for (int i = 0; i < 3; ++i) {
      const void* tone = nullptr;
      // A table that cannot be used is skipped and its pointer stays null; AdjustByToneTable then
      // leaves that dye's values alone.
      if (!handles[i] || TableSize(handles[i]) < kToneTableBytes || Failed(LockTable(handles[i], &tone))) continue;
      lockedTone_[i] = handles[i];
      *targets[i] = static_cast<const uint8_t*>(tone);
    }
    // The colour dyes are compensated through the colour and fourth tables:
    // a table with more levels than the model has points for would read
    // amounts that are not there, so the model switches itself off instead.
    for (const uint8_t* tone : {colorToneTable, fourthToneTable})
      if (tone && PointsNeeded(tone) > colorPointCount) return Fail(NX_ERR_FAILED);
  } else {
    for (int32_t& v : useToneTable) v = 0;
    // Colour breaks lie one below the first nonzero cut entry, black breaks exactly on it.
    if (!DeriveBreaks(colorBreaks, colorPointCount, world->colorLevelCuts, -1) ||
        !DeriveBreaks(blackBreaks, blackPointCount, world->blackLevelCuts, 0))
      return Fail(NX_ERR_FAILED);
  }

  if (world->dyeSetKind == kDyeSetFour) {
    active = 1;
    colorOn = 1;
    // Counts the colour dyes that may still deviate. ModelSetDye lowers it for each one that
    // reports no deviation, and at 0 colour compensation goes off.
    colorPending = 3;
  } else {
    active = 0;
    colorOn = 0;
    colorPending = 0;
  }
  // Black starts switched off and ModelSetDye can only clear the switch, so black values pass
  // through unchanged.
  blackOn = 0;
  blackPending = 0;
  state = kSetUp;
  return 0;
}

int32_t DyeAmountModel::ModelSetDye(int32_t kind, int32_t value) {
  if (state == kCreated || state == kFailed) return Fail(NX_ERR_FAILED);
  if (kind < 0 || kind > 7) return Fail(NX_ERR_FAILED);
  const bool black = kind < 2;
  // The raw value is compared with the nominal amount, before the colour conversion below.
  if (value == -2 || value == -1 || value == nominal[kind]) {
    // This dye reports no deviation.
    uint8_t& pending = black ? blackPending : colorPending;
    int32_t& on = black ? blackOn : colorOn;
    // The test keeps the unsigned counter from wrapping when more dyes report than were counted.
    if (pending > 0) --pending;
    if (pending == 0) on = 0;
    // With both groups off the whole model is inactive, and SetUpModel then skips it for every
    // node.
    if (colorOn == 0 && blackOn == 0) active = 0;
    measured[kind] = nominal[kind];
    deviation[kind] = 0;
  } else {
    // Colour calibration values are converted to amounts, black ones are taken as they are: a
    // colour value of 10000 becomes 7000 + 2500 = 9500.
    const int64_t amount = black ? value : static_cast<int64_t>(value) * 700 / 1000 + 2500;
    measured[kind] = Saturate(amount);
    // Deviation is in thousandths of the nominal amount: measured 9500 against nominal 10000 gives
    // -50. A zero nominal would divide by zero, so it gives 0, and ModelAdjustValue refuses that
    // kind later.
    deviation[kind] = nominal[kind] == 0
                          ? 0
                          : Saturate((static_cast<int64_t>(measured[kind]) - nominal[kind]) * 1000 / nominal[kind]);
  }
  state = kDyesGiven;
  return 0;
}

int32_t DyeAmountModel::ModelAdjustNode(uint8_t& k, uint8_t& c, uint8_t& m, uint8_t& y) {
  if (!active) return 0;
  if (state != kDyesGiven && state != kApplied) return Fail(NX_ERR_FAILED);
  int32_t status = 0;
  // A failure can leave the earlier arguments already changed, so callers should pass a copy and
  // keep it only on success, as finishNode does.
  if (blackOn && Failed(status = ModelAdjustValue(0, k))) return Fail(status);
  if (colorOn) {
    if (Failed(status = ModelAdjustValue(2, c))) return Fail(status);
    if (Failed(status = ModelAdjustValue(4, m))) return Fail(status);
    if (Failed(status = ModelAdjustValue(6, y))) return Fail(status);
  }
  state = kApplied;
  return 0;
}

int32_t DyeAmountModel::ToneAmount(const uint8_t* table, const uint8_t* points, uint16_t pointCount, int32_t n) const {
  const uint8_t* entry = table + 4 * n;
  const int32_t e = entry[0], f = entry[1], d = entry[2];
  // Levels past the last point count as the last point.
  auto point = [&](int32_t i) -> int32_t { return points[i < pointCount ? i : pointCount - 1]; };
  // The sample lies f / d of the way from level e to the next. With points 0 and 30, e = 0, f = 64
  // and d = 128, the fraction is 500 and the amount 15000.
  const int32_t fraction = d == 0 ? 0 : (f * 1000) / d;
  return point(e) * 1000 + fraction * (point(e + 1) - point(e));
}

void DyeAmountModel::AdjustByToneTable(int32_t kind, uint8_t& value) const {
  const bool black = kind < 2;
  const uint8_t* table = black ? blackToneTable : (kind == 6 ? fourthToneTable : colorToneTable);
  const uint8_t* points = black ? blackPoints : colorPoints;
  const uint16_t count = black ? blackPointCount : colorPointCount;
  if (!table || count == 0) return;
  const int32_t v = value;
  // A value that prints nothing has no amount to scale and becomes 0.
  if (table[4 * v] == 0 && table[4 * v + 1] == 0) {
    value = 0;
    return;
  }
  auto amount = [&](int32_t n) { return ToneAmount(table, points, count, n); };
  // Dividing by 1000 + deviation equals scaling by nominal / measured: at -50 an amount of 19000
  // aims for 20000. ModelAdjustValue has already refused amounts that are not positive, so the
  // deviation is at least -999 and the divisor at least 1.
  const int64_t target = static_cast<int64_t>(amount(v)) * 1000 / (1000 + deviation[kind]);
  int32_t n = v;
  int64_t prev = amount(v);
  if (deviation[kind] < 0) {
    // More ink needed: walk up to the first value with at least the target.
    while (target > amount(n)) {
      prev = amount(n);
      // At the end of the range prev equals the current amount, so the comparison below settles on
      // 255.
      if (n == 255) break;
      ++n;
    }
    // Takes the nearer of the last two values walked over; a tie goes to n, where the walk
    // stopped.
    value = static_cast<uint8_t>(std::llabs(target - prev) < std::llabs(target - amount(n)) ? n - 1 : n);
  } else {
    // Too much ink is the mirror case: walk down to the first value at or below the target, with 0
    // as the limit.
    while (target < amount(n)) {
      prev = amount(n);
      if (n == 0) break;
      --n;
    }
    value = static_cast<uint8_t>(std::llabs(target - prev) < std::llabs(target - amount(n)) ? n + 1 : n);
  }
}

int32_t DyeAmountModel::ModelAdjustValue(int32_t kind, uint8_t& value) {
  if (!active) {
    state = kApplied;
    return 0;
  }
  if (state == kCreated || state == kSetUp || state == kFailed) return Fail(NX_ERR_FAILED);
  // Nominal and measured amounts both serve as divisors or factors below, so zero and negative
  // ones are refused.
  if (kind < 0 || kind > 7 || nominal[kind] <= 0 || measured[kind] <= 0) return Fail(NX_ERR_FAILED);
  const bool black = kind < 2;
  const bool on = black ? blackOn : colorOn;
  if (useToneTable[kind]) {
    if (deviation[kind] != 0 && on) AdjustByToneTable(kind, value);
  } else if (on) {
    const uint16_t count = black ? blackPointCount : colorPointCount;
    // With two points the only breaks are 0 and 255, so the value is scaled directly: 190 with
    // nominal 10000 and measured 9500 becomes 200. Results above 255 are capped.
    if (count == 2) {
      const int64_t v = static_cast<int64_t>(value) * nominal[kind] / measured[kind];
      value = static_cast<uint8_t>(v > 255 ? 255 : v);
    } else {
      // With more points the curve bends at the breaks, so the scaling is done on the ink amount,
      // in 64 bits, and the result is turned back into a value.
      int64_t a = ValueToAmount(black, value);
      a = a * nominal[kind] / measured[kind];
      value = static_cast<uint8_t>(AmountToValue(black, Saturate(a)));
    }
  }
  state = kApplied;
  return 0;
}

int32_t DyeAmountModel::ValueToAmount(bool black, int32_t v) const {
  const uint8_t* p = black ? blackPoints : colorPoints;
  const uint8_t* b = black ? blackBreaks : colorBreaks;
  const int n = black ? blackPointCount : colorPointCount;
  if (n < 2 || v <= 0) return 0;
  if (v >= 255) return p[n - 1] * 1000;
  // Finds the span holding v and interpolates in thousandths. With breaks 0, 100, 255 and points
  // 0, 20, 40, a value of 50 gives 20 * 500 = 10000.
  for (int i = 1; i < n; ++i)
    if (v <= b[i]) return p[i - 1] * 1000 + (p[i] - p[i - 1]) * ((v - b[i - 1]) * 1000 / (b[i] - b[i - 1]));
  return p[n - 1] * 1000;
}

int32_t DyeAmountModel::AmountToValue(bool black, int32_t a) const {
  const uint8_t* p = black ? blackPoints : colorPoints;
  const uint8_t* b = black ? blackBreaks : colorBreaks;
  const int n = black ? blackPointCount : colorPointCount;
  if (n < 2 || a <= 0) return 0;
  if (a >= p[n - 1] * 1000) return 255;
  for (int i = 1; i < n; ++i) {
    if (a > p[i] * 1000) continue;
    const int32_t span = p[i] - p[i - 1];
    // Equal neighbouring points would divide by zero, so they count as the start of the span.
    const int32_t fraction = span == 0 ? 0 : (a - p[i - 1] * 1000) / span;
    // One is added after the truncating division: with the same breaks and points, an amount of
    // 10000 gives 50 + 1 = 51.
    const int32_t v = (b[i] - b[i - 1]) * fraction / 1000 + 1 + b[i - 1];
    return v > 255 ? 255 : v;
  }
  return 255;
}

}  // namespace tarvisk
