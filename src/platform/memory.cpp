// Memory blocks: handles with nested lock counts, over the C heap.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace tarvisk {

struct Block {
  void* data;
  uint32_t size;
  uint32_t tail;  // zero-filled bytes reachable after size
  uint32_t lockCount;
};

namespace {
std::atomic<int64_t> gLiveBlocks{0};
std::atomic<uint64_t> gAllocations{0};
std::atomic<int64_t> gFailAfter{-1};
std::atomic<bool> gMoveOnLock{false};

// Every allocation of the layer passes here: counts it and applies the
// failure injection of the tests.
bool AllocationAllowed() {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  int64_t left = gFailAfter.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) return false;
    if (gFailAfter.compare_exchange_weak(left, left - 1)) break;
  }
  return true;
}

// Pointer-addressed blocks carry their size in front of the data.
struct alignas(16) ZeroedHeader {
  uint32_t size;
  uint32_t magic;
};
constexpr uint32_t kZeroedMagic = 0x5A45524Fu;

ZeroedHeader* HeaderOf(void* pointer) { return static_cast<ZeroedHeader*>(pointer) - 1; }
}  // namespace

int32_t AllocBlock(uint32_t size, BlockHandle* handleOut, uint32_t tail) {
  if (!AllocationAllowed()) return NX_ERR_MEMORY;
  if (size > UINT32_MAX - tail - 1) return NX_ERR_MEMORY;
  void* data = std::malloc(size + tail ? size + tail : 1);
  if (!data) return NX_ERR_MEMORY;
  if (tail) std::memset(static_cast<uint8_t*>(data) + size, 0, tail);
  Block* block = new (std::nothrow) Block{data, size, tail, 0};
  if (!block) {
    std::free(data);
    return NX_ERR_MEMORY;
  }
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  *handleOut = block;
  return 0;
}

int32_t LockBlock(BlockHandle handle, void** pointerOut) {
  if (!handle) return NX_ERR_MEMORY;
  if (handle->lockCount == 0 && gMoveOnLock.load(std::memory_order_relaxed)) {
    // Move the block so that a pointer kept across an unlock goes stale.
    const uint32_t bytes = handle->size + handle->tail;
    void* moved = std::malloc(bytes ? bytes : 1);
    if (!moved) return NX_ERR_MEMORY;
    std::memcpy(moved, handle->data, bytes);
    std::free(handle->data);
    handle->data = moved;
  }
  ++handle->lockCount;
  *pointerOut = handle->data;
  return 0;
}

int32_t UnlockBlock(BlockHandle handle) {
  if (handle && handle->lockCount > 0) --handle->lockCount;
  return 0;
}

int32_t FreeBlock(BlockHandle handle) {
  if (!handle) return 0;
  std::free(handle->data);
  delete handle;
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
  return 0;
}

uint32_t BlockSize(BlockHandle handle) { return handle ? handle->size : 0; }

uint32_t BlockReach(BlockHandle handle) { return handle ? handle->size + handle->tail : 0; }

// Whether the header and `size` bytes fit one allocation: on a 32-bit build
// the sum would wrap into a small block.
bool ZeroedSizeFits(uint32_t size) { return uint64_t{size} + sizeof(ZeroedHeader) <= uint64_t{SIZE_MAX}; }

void* AllocZeroed(uint32_t size) {
  if (!ZeroedSizeFits(size) || !AllocationAllowed()) return nullptr;
  auto* header = static_cast<ZeroedHeader*>(std::calloc(1, sizeof(ZeroedHeader) + size));
  if (!header) return nullptr;
  header->size = size;
  header->magic = kZeroedMagic;
  gLiveBlocks.fetch_add(1, std::memory_order_relaxed);
  return header + 1;
}

void* ReallocZeroed(void* pointer, uint32_t size) {
  if (!pointer) return AllocZeroed(size);
  ZeroedHeader* header = HeaderOf(pointer);
  if (header->magic != kZeroedMagic) return nullptr;
  if (!ZeroedSizeFits(size) || !AllocationAllowed()) return nullptr;
  const uint32_t old = header->size;
  auto* grown = static_cast<ZeroedHeader*>(std::realloc(header, sizeof(ZeroedHeader) + size));
  if (!grown) return nullptr;
  if (size > old) std::memset(reinterpret_cast<uint8_t*>(grown + 1) + old, 0, size - old);
  grown->size = size;
  return grown + 1;
}

void FreeByPointer(void* pointer) {
  if (!pointer) return;
  ZeroedHeader* header = HeaderOf(pointer);
  if (header->magic != kZeroedMagic) return;
  header->magic = 0;
  std::free(header);
  gLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
}

namespace testhooks {
int64_t LiveBlocks() { return gLiveBlocks.load(); }
uint64_t BlockAllocations() { return gAllocations.load(); }
void FailAllocationAfter(int64_t n) { gFailAfter.store(n); }
void SetMoveOnLock(bool on) { gMoveOnLock.store(on); }
}  // namespace testhooks

}  // namespace tarvisk
