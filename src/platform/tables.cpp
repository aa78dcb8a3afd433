// The library's data tables: embedded at build time, found by identifier.
// Tests may replace or remove tables through the hooks below.
#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

#include "platform/embedded_tables.h"
#include "platform/platform.h"

namespace tarvisk {

namespace {
// Finds tables by identifier, first among the overrides the test hooks install, then by binary
// search in the embedded array. A handle is the address of the record found, so locking only reads
// its data pointer, and unlocking or freeing releases nothing. Successful finds are counted for
// identifiers below 1024. The override map has no lock, so the hooks must not run while another
// thread looks tables up.
constexpr unsigned kCountedIds = 1024;
std::array<std::atomic<uint32_t>, kCountedIds> gLoads{};
std::atomic<bool> gFailRelease{false};

// The record's data points into bytes of the same entry, so bytes must not change once the record
// is filled.
struct Override {
  std::vector<uint8_t> bytes;
  TableRecord record;
  bool removed;
};
// Replaced tables stay alive until RestoreTables so that handles taken
// before a replacement never dangle.
std::map<uint16_t, std::unique_ptr<Override>> gOverrides;
std::vector<std::unique_ptr<Override>> gRetired;
std::atomic<bool> gHaveOverrides{false};

const TableRecord* Lookup(uint16_t id) {
  if (gHaveOverrides.load(std::memory_order_acquire)) {
    auto it = gOverrides.find(id);
    // A removed entry answers null here instead of falling through, which hides the embedded table
    // of that identifier.
    if (it != gOverrides.end()) return it->second->removed ? nullptr : &it->second->record;
  }
  const TableRecord* begin = kEmbeddedTables;
  const TableRecord* end = kEmbeddedTables + kEmbeddedTableCount;
  const TableRecord* it =
      std::lower_bound(begin, end, id, [](const TableRecord& r, uint16_t key) { return r.id < key; });
  // lower_bound stops at the first identifier not below the key: with neighbours 100 and 122, a
  // search for 101 lands on 122 and this test rejects it.
  return (it != end && it->id == id) ? it : nullptr;
}

void Install(uint16_t id, std::unique_ptr<Override> entry) {
  auto& slot = gOverrides[id];
  if (slot) gRetired.push_back(std::move(slot));
  slot = std::move(entry);
  gHaveOverrides.store(true, std::memory_order_release);
}
}  // namespace

int32_t FindTable(int32_t /*type: always the library's own table type*/, uint16_t id, TableHandle* handleOut) {
  *handleOut = nullptr;
  const TableRecord* record = Lookup(id);
  if (!record) return NX_ERR_SYSTEM;
  if (id < kCountedIds) gLoads[id].fetch_add(1, std::memory_order_relaxed);
  *handleOut = record;
  return 0;
}

int32_t LockTable(TableHandle handle, const void** pointerOut) {
  *pointerOut = nullptr;
  if (!handle || !handle->data) return NX_ERR_SYSTEM;
  *pointerOut = handle->data;
  return 0;
}

int32_t UnlockTable(TableHandle) { return 0; }

int32_t FreeTable(TableHandle handle) {
  // A null handle succeeds even while release failures are switched on.
  if (handle && gFailRelease.load(std::memory_order_relaxed)) return NX_ERR_SYSTEM;
  return 0;
}

uint32_t TableSize(TableHandle handle) { return handle ? handle->size : 0; }

namespace testhooks {
void ReplaceTable(uint16_t id, const void* data, uint32_t size) {
  if (!data) {
    RemoveTable(id);
    return;
  }
  auto entry = std::make_unique<Override>();
  const auto* bytes = static_cast<const uint8_t*>(data);
  entry->bytes.assign(bytes, bytes + size);
  entry->bytes.push_back(0);  // like the embedded tables: never empty
  // The address is taken after push_back, which may move the storage; size leaves out the added
  // byte.
  entry->record = {id, size, entry->bytes.data()};
  entry->removed = false;
  Install(id, std::move(entry));
}

void RemoveTable(uint16_t id) {
  auto entry = std::make_unique<Override>();
  entry->record = {id, 0, nullptr};
  entry->removed = true;
  Install(id, std::move(entry));
}

void RestoreTables() {
  gHaveOverrides.store(false, std::memory_order_release);
  // Entries are retired, not destroyed, so handles to replaced tables remain valid after the
  // restore.
  for (auto& [id, entry] : gOverrides) gRetired.push_back(std::move(entry));
  gOverrides.clear();
  gFailRelease.store(false);
}

uint32_t TableLoads(uint16_t id) { return id < kCountedIds ? gLoads[id].load() : 0; }
void ResetTableLoads() {
  for (auto& count : gLoads) count.store(0);
}
void FailTableRelease(bool on) { gFailRelease.store(on); }
}  // namespace testhooks

}  // namespace tarvisk
