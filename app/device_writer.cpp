/*
 * Sends one page as a text header plus raw bits for each dye plane in turn, flushing once after
 * the last; the first failed write ends the page with false.
 */
#include "device_writer.h"

#include <cstdio>

namespace app {

bool WritePage(pappl_device_t* device, unsigned page, const std::vector<DyePlane>& planes) {
  for (const DyePlane& p : planes) {
    char head[160];
    const int n = std::snprintf(head, sizeof head, "P4\n# tarvisk page %u dye %d %u %ux%u\n%d %d\n", page,
                                p.dye.kind, p.dye.levels, p.dye.xRes, p.dye.yRes, p.width, p.rows);
    if (n <= 0 || papplDeviceWrite(device, head, size_t(n)) < 0) return false;
    // A plane without bits still leaves its header.
    if (!p.bits.empty() && papplDeviceWrite(device, p.bits.data(), p.bits.size()) < 0) return false;
  }
  papplDeviceFlush(device);
  return true;
}

}  // namespace app
