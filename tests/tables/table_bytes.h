// A data table as FindTable serves it; empty when it is missing.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace tabletest {

inline std::vector<uint8_t> TableBytes(uint16_t id) {
  tarvisk::TableHandle handle = nullptr;
  if (tarvisk::FindTable(tarvisk::kTableType, id, &handle) != 0) return {};
  const void* data = nullptr;
  if (tarvisk::LockTable(handle, &data) != 0) return {};
  const auto* p = static_cast<const uint8_t*>(data);
  std::vector<uint8_t> bytes(p, p + tarvisk::TableSize(handle));
  tarvisk::UnlockTable(handle);
  tarvisk::FreeTable(handle);
  return bytes;
}

}  // namespace tabletest
