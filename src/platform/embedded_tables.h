// The data tables built into the library (generated from data/tables).
#pragma once

#include <cstdint>

namespace tarvisk {
struct EmbeddedTable {
  uint16_t id;
  uint32_t size;
  const unsigned char* data;
};
extern const EmbeddedTable kEmbeddedTables[];
extern const unsigned kEmbeddedTableCount;
}  // namespace tarvisk
