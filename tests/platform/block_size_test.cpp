// Pointer-addressed blocks whose header and data cannot be one allocation:
// on a 32-bit build the sizes near 4 GiB would wrap into a small block.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"

using namespace tarvisk;

namespace {

TEST(Blocks, SizesBeyondTheAddressSpaceAreRefused) {
  if (sizeof(void*) > 4) GTEST_SKIP() << "every 32-bit size fits a 64-bit allocation";
  const int64_t live = testhooks::LiveBlocks();
  auto* p = static_cast<uint8_t*>(AllocZeroed(8));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "kcmylclm", 8);
  const uint32_t sizes[] = {UINT32_MAX, UINT32_MAX - 1, UINT32_MAX - 7, UINT32_MAX - 15};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    EXPECT_EQ(AllocZeroed(size), nullptr);
    EXPECT_EQ(ReallocZeroed(p, size), nullptr);
    EXPECT_EQ(std::memcmp(p, "kcmylclm", 8), 0) << "a refused growth leaves the block as it was";
  }
  EXPECT_EQ(testhooks::LiveBlocks(), live + 1);
  FreeByPointer(p);
  EXPECT_EQ(testhooks::LiveBlocks(), live);
}

}  // namespace
