// The data tables built into the library (generated from data/tables).
#pragma once

#include <cstdint>

namespace tarvisk {
// A table as FindTable hands it out: the embedded list's own entries are the
// handles, so finding a table never allocates.
struct TableRecord {
  uint16_t id;
  uint32_t size;
  const unsigned char* data;
};
using EmbeddedTable = TableRecord;
// Sorted by identifier.
extern const EmbeddedTable kEmbeddedTables[];
extern const unsigned kEmbeddedTableCount;
}  // namespace tarvisk
