// The kernel registry against the selection table: every kernel the table
// can hand a plane is registered, once, under a name that finds it again.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "band/band.h"
#include "kernels/registry.h"

namespace {

using namespace tarvisk;

TEST(KernelRegistry, EveryKernelTheSelectionTableChoosesIsRegistered) {
  std::set<HalftoneKernel> chosen;
  KernelQuery q{};
  for (q.method = 0; q.method < kMethodCount; ++q.method)
    for (q.levels = 0; q.levels <= 9; ++q.levels)
      for (q.kind = 0; q.kind < kDyeKindCount; ++q.kind)
        for (int flags = 0; flags < 16; ++flags)
          for (uint16_t hk : {300, 600, 1200})
            for (uint16_t hc : {300, 600, 1200}) {
              q.split = flags & 1, q.square = flags & 2, q.sixDyeProduct = flags & 4, q.packedCpu = flags & 8;
              q.blackXRes = hk, q.colorXRes = hc;
              if (HalftoneKernel k = ChooseKernel(q)) chosen.insert(k);
            }
  for (HalftoneKernel k : chosen) EXPECT_NE(FindKernel(k), nullptr) << "a chosen kernel is not registered";
  // Nothing registered that no plane can get.
  EXPECT_EQ(chosen.size(), std::size(kKernelRegistry));
}

TEST(KernelRegistry, NamesAndFunctionsAreUniqueAndFindEachOther) {
  std::set<std::string> names;
  std::set<HalftoneKernel> functions;
  for (const KernelInfo& info : kKernelRegistry) {
    SCOPED_TRACE(info.name);
    EXPECT_TRUE(names.insert(info.name).second);
    EXPECT_TRUE(functions.insert(info.function).second);
    EXPECT_EQ(KernelNamed(info.name), info.function);
    EXPECT_STREQ(KernelNameOf(info.function), info.name);
    EXPECT_EQ(std::string(info.name).substr(std::string(info.name).size() - 6), "Kernel");
  }
  EXPECT_STREQ(KernelNameOf(nullptr), "");
  EXPECT_EQ(KernelNamed("NoSuchKernel"), nullptr);
}

}  // namespace
