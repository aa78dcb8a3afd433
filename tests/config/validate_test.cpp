// Validation of dye sets against the input resolution, and the geometry it
// derives, on hand-built Worlds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config_support.h"

namespace {

using configtest::Dye;
using configtest::Dyes;
using configtest::FourDyes;
using configtest::SixDyes;
using namespace tarvisk;

// Table rows fill these fields by position, so their order must stay as it is. For K 1200x600 and
// colour 600x300 from 300 the row {4, 2, 2, 1, 1, 1, 1, 1, 2, 0} reads: black ratios 1200/300 and
// 600/300, colour ratios 600/300 and 300/300, both factors 1, both non-square flags set, kind 2,
// no split.
struct Derived {
  // Horizontally, input resolution times ratio times factor gives the dye's resolution. Split from
  // 150 has black at 150 * 1 * 4 = 600 and colour at 150 * 2 * 1 = 300. Six dyes at 600 from 300
  // have ratio 1 and factor 2, where four dyes would have ratio 2 and factor 1.
  uint16_t kXRatio, kYRatio, cXRatio, cYRatio, kXFactor, cXFactor;
  // In the accepted rows kind is 0 for one dye, 2 for four and 3 for six. A one-dye row expects 0
  // in the colour fields too.
  int32_t kNonSquare, cNonSquare, kind, split;
};

// The members with defaults come last, so a row may stop after derived. Rows are positional: one
// that sets maxWidth must also spell out product and input before it.
struct ValidateCase {
  const char* name;
  std::vector<DyeDescriptor> dyes;
  int32_t status;
  Derived derived;  // read when status is 0
  int32_t product = 7;
  uint16_t input = 300;
  uint16_t maxWidth = 100;
  int32_t quality = NX_QUALITY_NORMAL;
  int32_t media = 0;
  int32_t halftoning = NX_HALFTONING_AUTO;
};

constexpr int32_t F = NX_ERR_FAILED;
// Fills the derived column of refused rows; the test moves on to the next row before it would be
// read.
constexpr Derived kNone = {};

std::vector<ValidateCase> Cases() {
  // The arguments are dye count, levels, horizontal and vertical resolution.
  const auto kcmy300 = Dyes(4, 2, 300, 300);
  // Black comes first (levels, x and y resolution), then the same three for the colour dyes: black
  // has 2 levels at 600x600, colour 4 levels at 300x300.
  const auto split = FourDyes(2, 600, 600, 4, 300, 300);
  // The width rows pin the limit at 65528 samples after the ratio is applied: 32764 * 2 = 65528
  // passes, 32765 * 2 = 65530 and 16383 * 4 = 65532 do not. The horizontal factor is not counted,
  // which is why six dyes pass at width 65528 with factor 2.
  std::vector<ValidateCase> cases = {
      // One dye.
      {"one 600x600 from 300", Dyes(1, 2, 600, 600), 0, {2, 2, 0, 0, 1, 0, 0, 0, 0, 0}},
      {"one 600x300 non-square", Dyes(1, 2, 600, 300), 0, {2, 1, 0, 0, 1, 0, 1, 0, 0, 0}},
      {"one 1200x600 from 300", Dyes(1, 2, 1200, 600), 0, {4, 2, 0, 0, 1, 0, 1, 0, 0, 0}},
      {"one 1200x1200 from 600", Dyes(1, 2, 1200, 1200), 0, {2, 2, 0, 0, 1, 0, 0, 0, 0, 0}, 7, 600},
      {"one 300x600 not a pair", Dyes(1, 2, 300, 600), F, kNone},
      {"one 900x900 not a pair", Dyes(1, 2, 900, 900), F, kNone},
      {"one 600x600 from 400 uneven", Dyes(1, 2, 600, 600), F, kNone, 7, 400},
      {"one 300x300 from 600 below 1", Dyes(1, 2, 300, 300), F, kNone, 7, 600},
      {"one non-square on square product 8", Dyes(1, 2, 600, 300), F, kNone, 8},
      {"one non-square on product 20", Dyes(1, 2, 600, 300), 0, {2, 1, 0, 0, 1, 0, 1, 0, 0, 0}, 20},
      {"one 3 levels on product 7", Dyes(1, 3, 600, 600), F, kNone, 7},
      {"one 3 levels on product 12", Dyes(1, 3, 600, 600), F, kNone, 12},
      {"one 3 levels on product 8", Dyes(1, 3, 600, 600), 0, {2, 2, 0, 0, 1, 0, 0, 0, 0, 0}, 8},
      // Four dyes.
      {"four 300 from 300", kcmy300, 0, {1, 1, 1, 1, 1, 1, 0, 0, 2, 0}},
      {"four K600 C300", FourDyes(2, 600, 600, 2, 300, 300), 0, {2, 2, 1, 1, 1, 1, 0, 0, 2, 0}},
      {"four K300 C600 coarser black", FourDyes(2, 300, 300, 2, 600, 600), F, kNone},
      {"four K600x300 C600x600 black coarser vertically", FourDyes(2, 600, 300, 2, 600, 600), F, kNone, 20},
      {"four K1200x600 C600x300 from 300", FourDyes(2, 1200, 600, 2, 600, 300), 0, {4, 2, 2, 1, 1, 1, 1, 1, 2, 0}, 20},
      {"four colour 600x300 on square product 11", FourDyes(2, 600, 600, 2, 600, 300), F, kNone, 11},
      {"four 4 levels on product 10", Dyes(4, 4, 300, 300), F, kNone, 10},
      {"four 4 levels on product 13", Dyes(4, 4, 300, 300), 0, {1, 1, 1, 1, 1, 1, 0, 0, 2, 0}, 13},
      {"four colour 3 levels on product 7", FourDyes(2, 300, 300, 3, 300, 300), F, kNone, 7},
      {"four 300 from 150", kcmy300, 0, {2, 2, 2, 2, 1, 1, 0, 0, 2, 0}, 7, 150},
      // Split resolution: only product 20, Normal, Plain, not Pattern.
      {"split", split, 0, {1, 1, 1, 1, 2, 1, 0, 0, 2, 1}, 20},
      {"split from 150", split, 0, {1, 1, 2, 2, 4, 1, 0, 0, 2, 1}, 20, 150},
      {"split refused by Pattern",
       split,
       0,
       {2, 2, 1, 1, 1, 1, 0, 0, 2, 0},
       20,
       300,
       100,
       NX_QUALITY_NORMAL,
       0,
       NX_HALFTONING_PATTERN},
      {"split not at Best", split, 0, {2, 2, 1, 1, 1, 1, 0, 0, 2, 0}, 20, 300, 100, NX_QUALITY_BEST},
      {"split not on media 2", split, 0, {2, 2, 1, 1, 1, 1, 0, 0, 2, 0}, 20, 300, 100, NX_QUALITY_NORMAL, 2},
      {"split not on product 21", split, 0, {2, 2, 1, 1, 1, 1, 0, 0, 2, 0}, 21},
      // ... and a black of more levels doubles its rows without buffers for them.
      {"split needs black 2 levels", FourDyes(4, 600, 600, 4, 300, 300), F, kNone, 20},
      {"split needs colour 4 levels", FourDyes(2, 600, 600, 3, 300, 300), 0, {2, 2, 1, 1, 1, 1, 0, 0, 2, 0}, 20},
      // Six dyes convert at the input resolution.
      {"six 600x600 from 300", Dyes(6, 2, 600, 600), 0, {1, 2, 1, 2, 2, 2, 0, 0, 3, 0}, 12},
      {"six K600x600 C600x300", SixDyes(600, 600, 600, 300), 0, {1, 2, 1, 1, 2, 2, 0, 0, 3, 0}, 12},
      {"six K600x300 C600x600 black coarser vertically", SixDyes(600, 300, 600, 600), F, kNone, 12},
      {"six 300x300 from 300", Dyes(6, 2, 300, 300), 0, {1, 1, 1, 1, 1, 1, 0, 0, 3, 0}, 12},
      {"six 600x300 squares the flags", Dyes(6, 2, 600, 300), 0, {1, 1, 1, 1, 2, 2, 0, 0, 3, 0}, 8},
      {"six 1200x1200 outside the six-dye pairs", Dyes(6, 2, 1200, 1200), F, kNone, 12},
      {"six 1200x600 outside the six-dye pairs", Dyes(6, 2, 1200, 600), F, kNone, 13},
      {"six 300 from 600", Dyes(6, 2, 300, 300), F, kNone, 12, 600},
      {"six 3 levels on product 12", Dyes(6, 3, 600, 600), F, kNone, 12},
      // Row widths past 16-bit sample indexes.
      {"width 32764 at ratio 2", Dyes(1, 2, 600, 600), 0, {2, 2, 0, 0, 1, 0, 0, 0, 0, 0}, 7, 300, 32764},
      {"width 32765 at ratio 2", Dyes(1, 2, 600, 600), F, kNone, 7, 300, 32765},
      {"width 65528 at ratio 1", kcmy300, 0, {1, 1, 1, 1, 1, 1, 0, 0, 2, 0}, 7, 300, 65528},
      {"width 65529 at ratio 1", kcmy300, F, kNone, 7, 300, 65529},
      {"colour width 16383 at ratio 4", FourDyes(2, 1200, 1200, 2, 1200, 1200), F, kNone, 7, 300, 16383},
      {"six width 65528 at factor 2", Dyes(6, 2, 600, 600), 0, {1, 2, 1, 2, 2, 2, 0, 0, 3, 0}, 12, 300, 65528},
  };
  // Colour dyes of one head share their horizontal resolution.
  auto mixed = kcmy300;
  // Index 2 is magenta, as the four dyes stand in the order K, C, M, Y. Cyan stays at 300, so the
  // two disagree.
  mixed[2].xRes = 600;
  cases.push_back({"four magenta xRes differs", mixed, F, kNone});
  auto tall = kcmy300;
  tall[2].yRes = 600;  // only xRes is compared; C alone decides the colour pair
  cases.push_back({"four magenta yRes differs", tall, 0, {1, 1, 1, 1, 1, 1, 0, 0, 2, 0}});
  auto six = Dyes(6, 2, 600, 600);
  // Both 600 and 300 are accepted for a whole six-dye set on product 12, so the refusal comes from
  // mixing them.
  six[4].xRes = 300;
  cases.push_back({"six light cyan xRes differs", six, F, kNone, 12});
  return cases;
}

// Fills a World with a byte pattern rather than zeros, so that a field wrongly set to 0 shows up
// as well as one never set. The holder owns the World, and the returned pointer is good only as
// long as the holder keeps it. Filling by bytes needs World to stay trivially copyable.
World* Sentinel(std::unique_ptr<World>& holder) {
  holder = std::make_unique<World>();
  std::memset(holder.get(), 0xA5, sizeof(World));
  return holder.get();
}

TEST(Validate, DerivedValuesTable) {
  for (const ValidateCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // This copy has to outlive the configuration, and the role lookups further down index it too.
    auto dyes = c.dyes;
    Configuration config = configtest::Config(dyes, c.product, c.media, c.quality, NX_INPUT_KCMY, c.input, c.maxWidth);
    // Config has no parameter for halftoning, so it is set afterwards, before Validate reads it.
    config.halftoning = c.halftoning;
    std::unique_ptr<World> holder;
    World* world = Sentinel(holder);
    // A wrong status ends the whole test, not just this row, because the checks below mean nothing
    // without the expected status.
    ASSERT_EQ(Validate(world, &config), c.status);
    if (c.status != 0) {
      // A refused configuration writes nothing into the World.
      std::unique_ptr<World> untouched;
      Sentinel(untouched);
      // Compares the full size of the structure, so a write to a field that the table does not
      // name is caught as well.
      EXPECT_EQ(std::memcmp(world, untouched.get(), sizeof(World)), 0);
      continue;
    }
    const Derived& d = c.derived;
    // The World started as 0xA5 bytes, so an expected 0 passes only if Validate really stored it.
    // This matters for one dye, whose colour values have to be cleared.
    EXPECT_EQ(world->kXRatio, d.kXRatio);
    EXPECT_EQ(world->kYRatio, d.kYRatio);
    EXPECT_EQ(world->cXRatio, d.cXRatio);
    EXPECT_EQ(world->cYRatio, d.cYRatio);
    EXPECT_EQ(world->kXFactor, d.kXFactor);
    EXPECT_EQ(world->cXFactor, d.cXFactor);
    EXPECT_EQ(world->kNonSquare, d.kNonSquare);
    EXPECT_EQ(world->cNonSquare, d.cNonSquare);
    EXPECT_EQ(world->dyeSetKind, d.kind);
    EXPECT_EQ(world->splitResolutionMode, d.split);
    // Looks the descriptors up through the roles that Validate stored. With one dye both roles are
    // 0, so black and cyan name the same descriptor and cLevels is expected to equal kLevels.
    const DyeDescriptor& k = dyes[world->dyeRoles.role[RoleBlack]];
    const DyeDescriptor& cy = dyes[world->dyeRoles.role[RoleCyan]];
    EXPECT_EQ(world->kLevels, k.levels);
    EXPECT_EQ(world->cLevels, cy.levels);
    EXPECT_EQ(world->kXRes, k.xRes);
    EXPECT_EQ(world->kYRes, k.yRes);
    EXPECT_EQ(world->cXRes, cy.xRes);
    EXPECT_EQ(world->cYRes, cy.yRes);
    EXPECT_EQ(world->processorCode, DetectProcessor());
  }
}

// Positions of K, C, M, Y, C Low, M Low; later dyes of a kind win, absent
// kinds stay at 0, K Low and Y Low are not looked up.
TEST(Validate, DyeRoles) {
  struct RoleCase {
    const char* name;
    std::vector<int32_t> kinds;
    uint16_t roles[6];
  };
  // In the six-dye row, kind 2 (C) stands at position 2, kind 4 (M) at 4, kind 6 (Y) at 5, kind 3
  // (C Low) at 1 and kind 5 (M Low) at 3, which gives {0, 2, 4, 5, 1, 3}.
  const RoleCase cases[] = {
      {"KCMY", {0, 2, 4, 6}, {0, 1, 2, 3, 0, 0}},
      {"six in device order", {0, 3, 2, 5, 4, 6}, {0, 2, 4, 5, 1, 3}},
      {"single cyan dye", {2}, {0, 0, 0, 0, 0, 0}},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DyeDescriptor> dyes;
    for (int32_t kind : c.kinds) dyes.push_back(Dye(kind, 2, 300, 300));
    Configuration config = configtest::Config(dyes, 13, 0, 1);
    World world{};
    ASSERT_EQ(Validate(&world, &config), 0);
    for (int r = 0; r < 6; ++r) EXPECT_EQ(world.dyeRoles.role[r], c.roles[r]) << "role " << r;
  }
}

// The four-dye converters fill the colorant rows K, C, M, Y and each plane
// prints the row of its position: four dyes in any other order (or with K
// Low, Y Low or a repeated kind) would print one colorant with another ink.
TEST(Validate, FourDyesOutOfOrderAreRefused) {
  // In turn: the order reversed, K twice with no Y, K Low and Y Low among the dyes, and C and M
  // swapped. The last has the right four kinds, so checking only which kinds are present would let
  // it through.
  const std::vector<int32_t> orders[] = {{6, 4, 2, 0}, {0, 2, 4, 0}, {1, 2, 0, 7}, {0, 4, 2, 6}};
  for (const auto& kinds : orders) {
    std::vector<DyeDescriptor> dyes;
    for (int32_t kind : kinds) dyes.push_back(Dye(kind, 2, 300, 300));
    Configuration config = configtest::Config(dyes, 13, 0, 1);
    World world{};
    // The third argument is optional and receives the reason for a refusal. Checking its text
    // shows that the order rule refused the set, since other rules return the same status.
    NxRefusal why{};
    EXPECT_EQ(Validate(&world, &config, &why), NX_ERR_FAILED) << kinds[0] << kinds[1] << kinds[2] << kinds[3];
    EXPECT_NE(std::string(why.rule).find("K High, C High, M High, Y High"), std::string::npos) << why.rule;
  }
}

TEST(Validate, LevelsAndResolutionsComeFromTheRoleDyes) {
  // Black has its own levels and resolution.
  std::vector<DyeDescriptor> dyes = {Dye(NX_DYE_K_HIGH, 4, 600, 300), Dye(NX_DYE_C_HIGH, 3, 300, 300),
                                     Dye(NX_DYE_M_HIGH, 3, 300, 300), Dye(NX_DYE_Y_HIGH, 3, 300, 300)};
  Configuration config = configtest::Config(dyes, 20, 0, 0);
  World world{};
  ASSERT_EQ(Validate(&world, &config), 0);
  EXPECT_EQ(world.kLevels, 4);
  EXPECT_EQ(world.cLevels, 3);
  EXPECT_EQ(world.kXRes, 600);
  EXPECT_EQ(world.kYRes, 300);
  EXPECT_EQ(world.cXRes, 300);
  // Config is given no input resolution here, so these ratios also rest on its default being 300:
  // 600/300 = 2 across and 300/300 = 1 down.
  EXPECT_EQ(world.kXRatio, 2);
  EXPECT_EQ(world.kYRatio, 1);
  EXPECT_EQ(world.kNonSquare, 1);
  EXPECT_EQ(world.cNonSquare, 0);
}

// Counts other than 1, 4 and 6 are refused before a descriptor is read (a
// null array shows that none is), unreadable records are faults.
TEST(Validate, BadRecords) {
  // The two statuses separate a set that is not supported from a record that cannot be read. Count
  // 2 with no array gives NX_ERR_FAILED, while count 1 with no array passes the count check and
  // gives NX_ERR_EXCEPTION.
  struct BadCase {
    const char* name;
    uint16_t count;
    bool nullDyes;
    uint16_t inputX, inputY;
    int32_t status;
  };
  const BadCase cases[] = {
      {"zero dyes", 0, true, 300, 300, NX_ERR_FAILED},
      {"two dyes", 2, true, 300, 300, NX_ERR_FAILED},
      {"three dyes", 3, true, 300, 300, NX_ERR_FAILED},
      {"five dyes", 5, true, 300, 300, NX_ERR_FAILED},
      {"seven dyes", 7, true, 300, 300, NX_ERR_FAILED},
      {"65535 dyes", 65535, true, 300, 300, NX_ERR_FAILED},
      {"one dye, no array", 1, true, 300, 300, NX_ERR_EXCEPTION},
      {"six dyes, no array", 6, true, 300, 300, NX_ERR_EXCEPTION},
      {"zero x resolution", 4, false, 0, 300, NX_ERR_EXCEPTION},
      {"zero y resolution", 4, false, 300, 0, NX_ERR_EXCEPTION},
      {"zero both, one dye", 1, false, 0, 0, NX_ERR_EXCEPTION},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Six descriptors are enough to back the counts 1 and 4 used by the rows that keep the array.
    auto dyes = Dyes(6, 2, 300, 300);
    Configuration config = configtest::Config(dyes, 7, 0, 1);
    // Overwrites what Config filled in, so that the count can disagree with the array.
    config.dyeCount = c.count;
    config.dyes = c.nullDyes ? nullptr : dyes.data();
    config.inputXRes = c.inputX;
    config.inputYRes = c.inputY;
    World world{};
    EXPECT_EQ(Validate(&world, &config), c.status);
    // The World starts zeroed, so any other code here would mean that a refused record was still
    // written to.
    EXPECT_EQ(world.processorCode, 0);
  }
}

// The packed code needs both an x86 processor and bit 23. The row with all the other bits set
// still expects kCpuPentium, so no other bit can stand in for it, and off x86 the bits are
// ignored.
TEST(Processor, CodeFromFeatures) {
  struct Case {
    bool x86;
    uint32_t edx;
    int32_t code;
  };
  const Case cases[] = {
      {true, 1u << 23, kCpuPacked},     {true, 0xFFFFFFFFu, kCpuPacked}, {true, 0, kCpuPentium},
      {true, ~(1u << 23), kCpuPentium}, {false, 1u << 23, kCpuOther},    {false, 0, kCpuOther},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessorCodeFromFeatures(c.x86, c.edx), c.code) << c.edx;
}

// The 32-bit x86 build expects the same code as x86-64, so there the test also depends on the
// machine having those instructions.
TEST(Processor, DetectedOnThisMachine) {
#if defined(__x86_64__) || defined(__i386__)
  // Every x86-64 processor has the packed-integer instructions.
  EXPECT_EQ(DetectProcessor(), kCpuPacked);
#else
  EXPECT_EQ(DetectProcessor(), kCpuOther);
#endif
}

}  // namespace
