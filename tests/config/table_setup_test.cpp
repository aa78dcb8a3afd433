// Table setup on Worlds prepared by validation and selection: which tables
// and rows each method holds, their sizes, the count, shared tone tables,
// non-square and level-cut tables, failures and the release.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config_support.h"

namespace {

using configtest::Dyes;
using configtest::FourDyes;
using namespace tarvisk;

// One bit per dye group, at the group's index, so a mask can be compared directly with what
// Present() returns. kAll4 is black plus the three colours of kCMY, and kAll6 adds the two light
// groups.
constexpr unsigned kK = 1u << GroupBlack, kC = 1u << GroupCyan, kM = 1u << GroupMagenta, kY = 1u << GroupYellow,
                   kLC = 1u << GroupLightCyan, kLM = 1u << GroupLightMagenta;
constexpr unsigned kCMY = kC | kM | kY, kAll4 = kK | kCMY, kAll6 = kAll4 | kLC | kLM;

// Sums the per-id load counters for ids 0 to 1023, a range that covers every table id named in
// these tests. A total of zero therefore means that none of them was loaded.
uint32_t TotalTableLoads() {
  uint32_t total = 0;
  for (uint16_t id = 0; id < 1024; ++id) total += testhooks::TableLoads(id);
  return total;
}

// Looks the table up again and returns its handle, so a comparison with a World's slot relies on
// equal ids giving equal handles. The lookup itself raises the table's load counter, which the
// tests that check counters must allow for. A failed lookup is reported with its id, and the test
// goes on.
TableHandle Handle(uint16_t id) {
  TableHandle h = nullptr;
  EXPECT_EQ(FindTable(kTableType, id, &h), 0) << id;
  return h;
}

// A World carried through validation and selection, as the configuration
// does before it loads tables.
struct Prepared {
  std::unique_ptr<World> world = std::make_unique<World>();
  std::vector<DyeDescriptor> dyes;
  Configuration config{};

  Prepared(std::vector<DyeDescriptor> d, int32_t product, int32_t media, int32_t quality, uint16_t width = 100)
      : dyes(std::move(d)) {
    // Built from the member dyes, because the parameter d has already been moved from. The members
    // are declared in this order so that dyes is ready before the body runs.
    config = configtest::Config(dyes, product, media, quality, NX_INPUT_KCMY, 300, width);
    // The fatal ASSERT forms cannot be used in a constructor, so a failed validation or selection
    // is recorded here and the test body still runs.
    EXPECT_EQ(Validate(world.get(), &config), 0);
    EXPECT_EQ(ApplySelection(world.get(), &config, nullptr), 0);
  }
  // Also runs when an ASSERT leaves a test early, so the blocks of one case do not stay behind for
  // the next. A test may release by hand first, since releasing an emptied World succeeds.
  ~Prepared() { ReleaseTables(world.get()); }
  World* operator->() { return world.get(); }
  // With allocate 0 the call only works out the count; with 1 it also fills the World with tables
  // and rows.
  int32_t Load(uint32_t* count, int32_t allocate = 1) { return LoadTables(world.get(), &config, count, allocate); }
};

// Turns an array of rows into a mask with bit g set where group g holds a block. Comparing whole
// masks catches both a missing row and one that should not be there.
unsigned Present(const BlockHandle (&rows)[kGroupCount]) {
  unsigned mask = 0;
  for (int g = 0; g < kGroupCount; ++g)
    if (rows[g]) mask |= 1u << g;
  return mask;
}

// Methods forced onto one dye set each: matrix, noise, error and distance
// rows, and the extra the count holds beyond what is allocated.
struct MethodCase {
  const char* name;
  int32_t method;
  int dyeCount;
  int32_t product;
  // Table ids, where 0 means that the World must hold no such table.
  uint16_t matrix, noise;
  // Masks of dye groups, not numbers of rows; their set bits give the number of blocks.
  unsigned errorRows, distanceRows;
};

// The distance rows tell methods 5 and 6 apart. With four dyes both hold a distance row for black
// alone, but with six dyes method 6 holds one for each group while method 5 still holds just the
// black one.
const MethodCase kMethodCases[] = {
    {"0 one dye", 0, 1, 7, 100, 0, 0, 0},        {"0 four", 0, 4, 7, 100, 0, 0, 0},
    {"1 one dye", 1, 1, 7, 102, 121, kK, 0},     {"1 four", 1, 4, 7, 102, 121, kAll4, 0},
    {"1 six", 1, 6, 13, 102, 121, kAll6, 0},     {"4 one dye", 4, 1, 7, 102, 121, kK, kK},
    {"4 four", 4, 4, 7, 102, 121, kAll4, kAll4}, {"4 six", 4, 6, 13, 102, 121, kAll6, kAll6},
    {"5 four", 5, 4, 13, 102, 121, kAll4, kK},   {"5 six", 5, 6, 12, 102, 121, kAll6, kK},
    {"6 four", 6, 4, 13, 102, 121, kAll4, kK},   {"6 six", 6, 6, 12, 102, 121, kAll6, kAll6},
    {"7 four", 7, 4, 18, 103, 0, 0, 0},          {"8 one dye", 8, 1, 7, 105, 0, 0, 0},
    {"8 six", 8, 6, 12, 105, 0, 0, 0},
};

TEST(LoadTables, TablesAndRowsByMethod) {
  for (const MethodCase& c : kMethodCases) {
    SCOPED_TRACE(c.name);
    Prepared p(Dyes(c.dyeCount, 2, 600, 600), c.product, 0, NX_QUALITY_NORMAL, 120);
    // Replaces the method that selection chose. This has to come before Load, which picks its
    // tables and rows by it.
    p->halftoneMethod = c.method;
    testhooks::ResetTableLoads();
    // Taken after the World is prepared, so the later difference covers just what Load allocated.
    const int64_t before = testhooks::LiveBlocks();
    uint32_t count = 0;
    ASSERT_EQ(p.Load(&count), 0);

    EXPECT_EQ(p->matrix, Handle(c.matrix));
    EXPECT_EQ(testhooks::TableLoads(c.matrix), 2u);  // one load, one lookup here
    EXPECT_EQ(p->noiseTable, c.noise ? Handle(c.noise) : nullptr);
    EXPECT_EQ(Present(p->errorRows), c.errorRows);
    EXPECT_EQ(Present(p->distanceRows), c.distanceRows);

    // Widths after scaling from input to output resolution. At a ratio of 2 the 120 input pixels
    // become 240, which gives an error row of 2 * 240 + 4 = 484 bytes and a distance row of 241.
    const uint32_t wk = p->blackWidth, wc = p->colorWidth;
    EXPECT_EQ(wk, uint32_t{p->kXRatio} * 120);
    EXPECT_EQ(wc, uint32_t{p->cXRatio} * 120);
    for (int g = 0; g < kGroupCount; ++g) {
      const uint32_t w = g == GroupBlack ? wk : wc;
      if (p->errorRows[g]) {
        EXPECT_EQ(BlockSize(p->errorRows[g]), 2 * w + 4) << "group " << g;
      }
      if (p->distanceRows[g]) {
        EXPECT_EQ(BlockSize(p->distanceRows[g]), w + 1) << "group " << g;
      }
    }
    // Row buffers: black, then one per colour dye; zero-filled.
    for (int i = 0; i < 6; ++i) {
      ASSERT_EQ(p->rowBuffers[i] != nullptr, i < c.dyeCount) << "buffer " << i;
      if (!p->rowBuffers[i]) continue;
      EXPECT_EQ(BlockSize(p->rowBuffers[i]), i == 0 ? wk : wc);
      void* data = nullptr;
      ASSERT_EQ(LockBlock(p->rowBuffers[i], &data), 0);
      const auto* bytes = static_cast<const uint8_t*>(data);
      for (uint32_t j = 0; j < BlockSize(p->rowBuffers[i]); ++j) ASSERT_EQ(bytes[j], 0) << j;
      UnlockBlock(p->rowBuffers[i]);
    }
    // One block per row buffer, error row and distance row; tables add none. For "5 four" that is
    // 4 + 4 + 1 = 9.
    EXPECT_EQ(testhooks::LiveBlocks() - before,
              c.dyeCount + __builtin_popcount(c.errorRows) + __builtin_popcount(c.distanceRows));

    // The count is what the World holds, but for the six-dye set of method 5,
    // which counts the distance rows it does not allocate.
    const uint32_t overcount = (c.method == 5 && c.dyeCount == 6) ? 5 * (wc + 1) : 0;
    EXPECT_EQ(count, configtest::HeldReportedBytes(p.world.get()) + overcount);
    uint32_t counted = 0;
    // Counting runs on a copy so that the loaded World stays as it is. The copy shares the block
    // and table handles with the original and must not be released as well.
    World scratch = *p.world;
    ASSERT_EQ(LoadTables(&scratch, &p.config, &counted, 0), 0);
    EXPECT_EQ(counted, count);
  }
}

TEST(LoadTables, CountingLoadsAndAllocatesNothing) {
  for (const MethodCase& c : kMethodCases) {
    SCOPED_TRACE(c.name);
    // Six dyes at twice the input resolution across (the joint six-dye
    // methods need it); the others at the input resolution.
    const uint16_t res = c.dyeCount == 6 ? 600 : 300;
    Prepared p(Dyes(c.dyeCount, 2, res, res), c.product, 0, NX_QUALITY_NORMAL);
    p->halftoneMethod = c.method;
    // Reset after preparation, so that the total below reflects the counting call alone.
    testhooks::ResetTableLoads();
    const int64_t before = testhooks::LiveBlocks();
    uint32_t count = 0;
    ASSERT_EQ(p.Load(&count, 0), 0);
    EXPECT_GT(count, 0u);
    EXPECT_EQ(TotalTableLoads(), 0u);
    EXPECT_EQ(testhooks::LiveBlocks(), before);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
    EXPECT_EQ(p->blackWidth, 100u);
  }
}

TEST(LoadTables, CountFormulaPerMethod) {
  // Four dyes, black 600 over colour 300, width 50: Wk 100, Wc 50.
  struct Case {
    int32_t method;
    uint32_t count;
  };
  // Row buffers: one black row of 100 bytes and three colour rows of 50, 250 in all.
  const uint32_t rows = 100 + 3 * 50;
  // 16389 is the matrix share and 1536 the noise share, which method 2 lacks. An error row adds 2w
  // + 4 and a distance row w + 1, so black needs 204 + 101 = 305 for both, and a colour 104 + 51 =
  // 155. Method 1 thus comes to 250 + 16389 + 1536 + 204 + 312 = 18691. Methods 10 and 255 succeed
  // with the row buffers alone.
  const Case cases[] = {
      {0, rows + 517},
      {1, rows + 16389 + 1536 + 204 + 3 * 104},
      {2, rows + 16389},
      {3, rows + 16389 + 1536 + (100 + 5 + 200) + 3 * (50 + 5 + 100)},
      {4, rows + 16389 + 1536 + (100 + 5 + 200) + 3 * (50 + 5 + 100)},
      {5, rows + 16389 + 1536 + (100 + 5 + 200) + 3 * 104},
      {6, rows + 16389 + 1536 + (100 + 5 + 200) + 3 * 104},
      {7, rows + 4805},
      {8, rows + 517},
      {10, rows},
      {255, rows},
  };
  for (const Case& c : cases) {
    Prepared p(FourDyes(2, 600, 600, 2, 300, 300), 13, 0, NX_QUALITY_NORMAL, 50);
    p->halftoneMethod = c.method;
    // Starts at a wrong value so that a call which leaves the count untouched is noticed.
    uint32_t count = 1;
    // Methods 2 and 3 succeed here although their matrix 101 is not shipped, because counting does
    // not load tables.
    EXPECT_EQ(p.Load(&count, 0), 0) << c.method;
    EXPECT_EQ(count, c.count) << c.method;
  }
  // Unlike 10 and 255, method 9 is refused, both when counting and when allocating, and the count
  // is set to 0.
  Prepared nine(FourDyes(2, 600, 600, 2, 300, 300), 13, 0, NX_QUALITY_NORMAL, 50);
  nine->halftoneMethod = 9;
  uint32_t count = 1;
  EXPECT_EQ(nine.Load(&count, 0), NX_ERR_FAILED);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(nine.Load(&count, 1), NX_ERR_FAILED);
  EXPECT_EQ(configtest::HeldHandles(nine.world.get()), 0);
}

// Tone tables: the selection record's level tables for methods 1, 5, 6
// (outside the six-dye set), by level count for method 8; one handle for
// slots naming the same table.
TEST(LoadTables, ToneTables) {
  struct ToneCase {
    const char* name;
    std::vector<DyeDescriptor> dyes;
    int32_t product, media, quality;
    int32_t forceMethod;  // -1: the record's
    // Slot 0 belongs to black and slots 1 to 3 to the colours.
    uint16_t tones[4];    // 0: none
  };
  // Method 8 chooses by level count and resolution: two levels give no table, three give 802, and
  // four give 801 at 600x600 but 800 at 600x300 or 300x300. So "K3 C4" expects 802 for black and
  // 800 for the colours. One dye under method 8 fills all four slots, whereas a table from the
  // record fills just slot 0.
  const ToneCase cases[] = {
      {"product 7 Normal Plain 701 shared", Dyes(4, 2, 300, 300), 7, 0, 1, -1, {701, 701, 701, 701}},
      {"product 8 Normal Plain 703 and 702", FourDyes(4, 300, 300, 3, 300, 300), 8, 0, 1, -1, {703, 702, 702, 702}},
      {"product 8 Normal Plain one dye", Dyes(1, 4, 300, 300), 8, 0, 1, -1, {703, 0, 0, 0}},
      {"product 8 Normal Plain two levels: 701", Dyes(4, 2, 300, 300), 8, 0, 1, -1, {701, 701, 701, 701}},
      {"product 8 Normal Plain eight levels: 705", Dyes(4, 8, 300, 300), 8, 0, 1, -1, {705, 705, 705, 705}},
      {"product 18 Best media 11 701 and 707", FourDyes(2, 300, 300, 4, 300, 300), 18, 11, 0, -1, {701, 707, 707, 707}},
      {"split fourth 800", FourDyes(2, 600, 600, 4, 300, 300), 20, 0, 1, -1, {703, 703, 703, 800}},
      {"six-dye method 5 none", Dyes(6, 2, 600, 600), 12, 0, 1, -1, {0, 0, 0, 0}},
      {"method 0 none", Dyes(4, 2, 300, 300), 7, 0, 2, -1, {0, 0, 0, 0}},
      {"method 8 two levels none", Dyes(4, 2, 300, 300), 13, 0, 1, 8, {0, 0, 0, 0}},
      {"method 8 one dye 4 levels 600", Dyes(1, 4, 600, 600), 13, 0, 1, 8, {801, 801, 801, 801}},
      {"method 8 K2 C3", FourDyes(2, 300, 300, 3, 300, 300), 13, 0, 1, 8, {0, 802, 802, 802}},
      {"method 8 K4 C4 600", FourDyes(4, 600, 600, 4, 600, 600), 13, 0, 1, 8, {801, 801, 801, 801}},
      {"method 8 K4 C4 600x300", FourDyes(4, 600, 300, 4, 600, 300), 13, 0, 1, 8, {800, 800, 800, 800}},
      {"method 8 K3 C4", FourDyes(3, 600, 300, 4, 300, 300), 13, 0, 1, 8, {802, 800, 800, 800}},
      {"method 8 six dyes", Dyes(6, 3, 300, 300), 13, 0, 1, 8, {802, 802, 802, 802}},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p(c.dyes, c.product, c.media, c.quality);
    if (c.forceMethod >= 0) p->halftoneMethod = c.forceMethod;
    testhooks::ResetTableLoads();
    uint32_t count = 0;
    ASSERT_EQ(p.Load(&count), 0);
    // Ids seen so far without repeats, leaving out the 0 that stands for an empty slot.
    std::vector<uint16_t> distinct;
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(p->toneTables[i], c.tones[i] ? Handle(c.tones[i]) : nullptr) << "slot " << i;
      bool seen = false;
      for (uint16_t id : distinct) seen = seen || id == c.tones[i];
      if (c.tones[i] && !seen) distinct.push_back(c.tones[i]);
    }
    // Each distinct table was loaded once (plus the lookup above per slot).
    for (uint16_t id : distinct) {
      // Each filled slot caused one lookup through Handle() above. With 703 in one slot and 702 in
      // three, the counters must read 2 and 4; a separate load per slot would give more.
      uint32_t slots = 0;
      for (uint16_t t : c.tones) slots += t == id;
      EXPECT_EQ(testhooks::TableLoads(id), 1 + slots) << id;
    }
    // The pair mode table goes with split mode 1 alone, while any non-zero split mode uses matrix
    // 104.
    EXPECT_EQ(p->pairModeTable != nullptr, p->splitResolutionMode == 1);
    if (p->splitResolutionMode) {
      EXPECT_EQ(p->matrix, Handle(104));
    }
    EXPECT_EQ(ReleaseTables(p.world.get()), 0);
    for (auto h : p->toneTables) EXPECT_EQ(h, nullptr);
  }
}

TEST(LoadTables, ForcedGrayRefusesOtherLevelCounts) {
  // Method 8 accepts two, three and four levels, as the tone cases show; these values lie on
  // either side of that range.
  for (uint16_t levels : {0, 1, 5, 8}) {
    // Draft: a matrix record, whose selection takes any level count.
    Prepared p(Dyes(1, levels, 600, 600), 13, 0, NX_QUALITY_DRAFT);
    p->halftoneMethod = 8;
    const int64_t before = testhooks::LiveBlocks();
    uint32_t count = 7;
    EXPECT_EQ(p.Load(&count), NX_ERR_FAILED) << levels;
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
    EXPECT_EQ(testhooks::LiveBlocks(), before);
  }
}

TEST(LoadTables, NonSquareTables) {
  struct Case {
    const char* name;
    std::vector<DyeDescriptor> dyes;
    // Expected ids for the two slots of each kind, 0 meaning an empty slot.
    uint16_t black[2], colour[2];
  };
  // Black and colour are judged separately, each by its own horizontal and vertical resolution. At
  // 600x300 the two slots hold different tables, at 1200x600 both name the same one, and a square
  // resolution leaves both empty.
  const Case cases[] = {
      {"square", Dyes(4, 2, 600, 600), {0, 0}, {0, 0}},
      {"black 600x300", FourDyes(2, 600, 300, 2, 300, 300), {151, 150}, {0, 0}},
      {"black 1200x600", FourDyes(2, 1200, 600, 2, 300, 300), {152, 152}, {0, 0}},
      {"both 1200x600", Dyes(4, 2, 1200, 600), {152, 152}, {162, 162}},
      {"colour 600x300", FourDyes(2, 600, 600, 2, 600, 300), {0, 0}, {161, 160}},
      {"one dye 600x300", Dyes(1, 2, 600, 300), {151, 150}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p(c.dyes, 20, 0, NX_QUALITY_BEST);
    uint32_t count = 0;
    ASSERT_EQ(p.Load(&count), 0);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(p->blackNonSquare[i], c.black[i] ? Handle(c.black[i]) : nullptr);
      EXPECT_EQ(p->colorNonSquare[i], c.colour[i] ? Handle(c.colour[i]) : nullptr);
    }
    // Not part of the count.
    EXPECT_EQ(count, configtest::HeldReportedBytes(p.world.get()));
    ASSERT_EQ(ReleaseTables(p.world.get()), 0);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
  }
}

// Methods 2 and 3 need matrix 101, which the library does not ship: with a
// stand-in installed they load their level cuts.
TEST(LoadTables, LevelCutMethods) {
  struct Case {
    const char* name;
    int32_t method;
    std::vector<DyeDescriptor> dyes;
    // Four levels fill three slots, three levels fill two, and two levels need no cuts at all.
    uint16_t black[3], colour[3];
  };
  const Case cases[] = {
      {"3 K4 C4 600", 3, Dyes(4, 4, 600, 600), {630, 631, 632}, {640, 641, 642}},
      {"3 K4 C4 300", 3, Dyes(4, 4, 300, 300), {630, 631, 632}, {635, 636, 637}},
      {"2 K2 C3", 2, FourDyes(2, 600, 600, 3, 300, 300), {0, 0, 0}, {633, 634, 0}},
      {"2 K4 C2", 2, FourDyes(4, 600, 600, 2, 600, 600), {630, 631, 632}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prepared p(c.dyes, 13, 0, NX_QUALITY_NORMAL);
    p->halftoneMethod = c.method;
    uint32_t count = 0;
    // Without matrix 101 the load fails and must leave the World empty, since the same World is
    // loaded again below.
    EXPECT_EQ(p.Load(&count), NX_ERR_SYSTEM);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);

    // The 16389 bytes counted for this matrix plus the descriptor, so the table is long enough to
    // be accepted. The fill value plays no part in the checks.
    std::vector<uint8_t> standIn(16389 + configtest::kDescriptorBytes, 3);
    testhooks::ReplaceTable(101, standIn.data(), static_cast<uint32_t>(standIn.size()));
    ASSERT_EQ(p.Load(&count), 0);
    EXPECT_EQ(p->matrix, Handle(101));
    EXPECT_EQ(p->noiseTable, c.method == 3 ? Handle(120) : nullptr);
    EXPECT_EQ(Present(p->errorRows), c.method == 3 ? kAll4 : 0u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(p->blackLevelCuts[i], c.black[i] ? Handle(c.black[i]) : nullptr) << i;
      EXPECT_EQ(p->colorLevelCuts[i], c.colour[i] ? Handle(c.colour[i]) : nullptr) << i;
    }
    EXPECT_EQ(ReleaseTables(p.world.get()), 0);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
    testhooks::RestoreTables();
  }
}

// A shipped table shorter than the bytes the bands read is unreadable.
TEST(LoadTables, ShortTableIsUnreadable) {
  // The matrix, noise table and tone table of this set-up. Shortening one at a time makes the load
  // fail at different points, and each time whatever was already taken must be given back.
  const uint16_t ids[] = {102, 121, 701};
  for (uint16_t id : ids) {
    Prepared p(Dyes(4, 2, 300, 300), 7, 0, NX_QUALITY_NORMAL);  // method 1, 701
    const uint8_t tiny[16] = {1, 2, 3};
    testhooks::ReplaceTable(id, tiny, sizeof tiny);
    const int64_t before = testhooks::LiveBlocks();
    uint32_t count = 0;
    EXPECT_EQ(p.Load(&count), NX_ERR_SYSTEM) << id;
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
    EXPECT_EQ(testhooks::LiveBlocks(), before);
    testhooks::RestoreTables();
  }
}

// Every allocation of a large set-up fails in turn: each failure releases
// what was taken before it.
TEST(LoadTables, AllocationFailureReleasesEverything) {
  Prepared p(Dyes(6, 2, 600, 600), 12, 0, NX_QUALITY_BEST);  // method 6, six dyes
  ASSERT_EQ(p->halftoneMethod, 6);
  const int64_t before = testhooks::LiveBlocks();
  int failures = 0;
  // Lets n allocations through and fails the next, so n = 0 fails the first one. The same World is
  // used throughout, which also shows that a failed load leaves it fit for another attempt. The
  // loop ends at the first success, n = 18.
  for (int64_t n = 0;; ++n) {
    testhooks::FailAllocationAfter(n);
    uint32_t count = 5;
    const int32_t status = p.Load(&count);
    // Switches the forced failure off before the checks, so that it cannot affect anything after
    // this load.
    testhooks::FailAllocationAfter(-1);
    if (status == 0) {
      EXPECT_EQ(n, 6 + 12);  // six row buffers, six error and six distance rows
      break;
    }
    ++failures;
    EXPECT_EQ(status, NX_ERR_MEMORY) << n;
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0) << n;
    EXPECT_EQ(testhooks::LiveBlocks(), before) << n;
    // Bounds the loop in case the load never succeeds.
    ASSERT_LT(n, 100);
  }
  EXPECT_EQ(failures, 18);
}

TEST(ReleaseTables, ReleasesAndClearsStates) {
  Prepared p(FourDyes(2, 1200, 600, 2, 600, 300), 20, 0, NX_QUALITY_BEST);  // non-square, method 5
  const int64_t before = testhooks::LiveBlocks();
  uint32_t count = 0;
  ASSERT_EQ(p.Load(&count), 0);
  EXPECT_GT(testhooks::LiveBlocks(), before);
  // Set by hand to non-zero values, so the zeros checked below must come from the release.
  p->paletteState = 2;
  p->configured = 1;
  EXPECT_EQ(ReleaseTables(p.world.get()), 0);
  EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
  EXPECT_EQ(testhooks::LiveBlocks(), before);
  EXPECT_EQ(p->paletteState, 0);
  EXPECT_EQ(p->configured, 0);
  // Nothing left: a second release is harmless.
  EXPECT_EQ(ReleaseTables(p.world.get()), 0);
}

TEST(ReleaseTables, FailedTableReleaseStillReleasesEverything) {
  Prepared p(Dyes(4, 2, 600, 300), 20, 0, NX_QUALITY_NORMAL);
  const int64_t before = testhooks::LiveBlocks();
  uint32_t count = 0;
  ASSERT_EQ(p.Load(&count), 0);
  // Makes the release of a table report an error. ReleaseTables must carry on past it, free the
  // remaining blocks, clear every handle and still return the error.
  testhooks::FailTableRelease(true);
  EXPECT_EQ(ReleaseTables(p.world.get()), NX_ERR_SYSTEM);
  testhooks::FailTableRelease(false);
  EXPECT_EQ(configtest::HeldHandles(p.world.get()), 0);
  EXPECT_EQ(testhooks::LiveBlocks(), before);
  // An empty World releases no table and reports success.
  testhooks::FailTableRelease(true);
  // The failure is switched on again, so a result of 0 shows that no table release was attempted
  // on the emptied World.
  EXPECT_EQ(ReleaseTables(p.world.get()), 0);
  // Switched off before the destructor of p calls ReleaseTables once more and before other tests
  // run.
  testhooks::FailTableRelease(false);
}

}  // namespace
