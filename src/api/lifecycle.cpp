// World creation and release, job and page states, save and restore, the
// version text.
#include <cstring>

#include "api/guard.h"
#include "core/world.h"
#include "config/config.h"
#include "diag/diagnostics.h"
#include "platform/platform.h"

using namespace tarvisk;

namespace {
// Ten characters and two terminating zeros; NxVersion copies all 12 bytes, so the array size is
// part of what the host sees.
constexpr char kVersionText[12] = {'A', '.', '0', '0', '.', '0', '5', '.', '0', '0', '\0', '\0'};

// Both blocks stay locked after a successful return, because the host and the World keep using the
// raw pointers. The outputs are written before the diagnostics block is allocated: if that later
// step fails, the host gets NX_ERR_MEMORY but already holds a handle it can pass to NxDeinitWorld.
// If the World block itself fails, the outputs are left untouched.
int32_t InitWorld(WorldHandle* handleOut, World** worldOut) {
  BlockHandle handle = nullptr;
  if (Failed(AllocBlock(kWorldSize, &handle))) return NX_ERR_MEMORY;
  void* pointer = nullptr;
  if (Failed(LockBlock(handle, &pointer))) {
    FreeBlock(handle);
    return NX_ERR_MEMORY;
  }
  auto* world = static_cast<World*>(pointer);
  // Zeroed handles and pointers mean "not held", which BandLock and ReleaseDiagnostics rely on to
  // skip them.
  std::memset(world, 0, kWorldSize);
  *handleOut = handle;
  *worldOut = world;

  BlockHandle diagHandle = nullptr;
  if (Failed(AllocBlock(sizeof(DiagnosticsBlock), &diagHandle))) {
    world->diagnostics = nullptr;
    return NX_ERR_MEMORY;
  }
  void* diagPointer = nullptr;
  if (Failed(LockBlock(diagHandle, &diagPointer))) {
    world->diagnostics = nullptr;
    FreeBlock(diagHandle);
    return NX_ERR_MEMORY;
  }
  world->diagnostics = static_cast<DiagnosticsBlock*>(diagPointer);
  std::memset(world->diagnostics, 0, sizeof(DiagnosticsBlock));
  DiagnosticsInit(world->diagnostics);
  // Stored after the memset, which would wipe it. The block carries its own handle, so
  // ReleaseDiagnostics needs only the World's pointer.
  world->diagnostics->ownHandle = diagHandle;
  return 0;
}

// Close and free the diagnostics block, if the World has one.
void ReleaseDiagnostics(World* world) {
  DiagnosticsBlock* diag = world->diagnostics;
  if (!diag) return;
  DiagnosticsClose(diag);
  // Read the handle out first: it lies inside the block that is about to be unlocked and freed.
  BlockHandle own = diag->ownHandle;
  world->diagnostics = nullptr;
  UnlockBlock(own);
  FreeBlock(own);
}

// Cleanup runs to its end even when ReleaseTables fails, and that status is what the host gets.
// The wipe comes last because the steps before it read their handles from the World. It also drops
// the callbacks and the seed, so a further job has to set them again.
int32_t EndJob(World* world) {
  if (world->jobState != kStateOpen) return NX_ERR_FAILED;
  const int32_t status = ReleaseTables(world);
  world->jobState = kStateClosed;
  ReleaseDiagnostics(world);
  std::memset(world, 0, kWorldSize);
  return status;
}

// The World's block goes, and with it whatever the World still holds: a
// host that ends without NxEndJob (after a refused configuration, say, or a
// failed first band) leaves its tables, converter and diagnostics block
// behind otherwise.  After NxEndJob the World holds nothing and only the
// block is freed.
int32_t DeinitWorld(WorldHandle* handle) {
  if (!*handle) return 0;
  auto block = static_cast<BlockHandle>(*handle);
  void* pointer = nullptr;
  if (!Failed(LockBlock(block, &pointer)) && pointer) {
    auto* world = static_cast<World*>(pointer);
    ReleaseTables(world);
    ReleaseDiagnostics(world);
    UnlockBlock(block);
  }
  // The second unlock pairs with the lock that InitWorld left in place; the one above pairs with
  // the lock taken here.
  UnlockBlock(block);
  FreeBlock(block);
  return 0;
}

// The host's callback receives the World's own bytes, not the tables and row blocks they refer to
// by handle. Its status is returned unchanged.
int32_t HandOver(World* world, void* hostContext, bool save) {
  if (world->pageState != kStateOpen) return NX_ERR_FAILED;
  if (save) {
    if (!world->htcb.SaveWorld) return NX_ERR_EXCEPTION;
    return world->htcb.SaveWorld(world, kWorldSize, hostContext);
  }
  if (!world->htcb.RestoreWorld) return NX_ERR_EXCEPTION;
  return world->htcb.RestoreWorld(world, kWorldSize, hostContext);
}
}  // namespace

extern "C" {

NX_EXPORT int32_t NxInitWorld(WorldHandle* handleOut, World** worldOut) {
  return Guarded([&] {
    if (!handleOut || !worldOut) return NX_ERR_EXCEPTION;
    return InitWorld(handleOut, worldOut);
  });
}

// The table is copied, so the host's struct need not outlive the call, but the functions it points
// to must.
NX_EXPORT int32_t NxSetHTCB(World* world, const HTCB* callbacks) {
  return Guarded([&] {
    if (!world || !callbacks) return NX_ERR_EXCEPTION;
    world->htcb = *callbacks;
    return 0;
  });
}

NX_EXPORT int32_t NxDeinitWorld(WorldHandle* handle) {
  return Guarded([&] {
    if (!handle) return NX_ERR_EXCEPTION;
    return DeinitWorld(handle);
  });
}

NX_EXPORT int32_t NxStartJob(World* world) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    if (world->jobState != kStateClosed) return NX_ERR_FAILED;
    world->jobState = kStateOpen;
    return 0;
  });
}

NX_EXPORT int32_t NxStartPage(World* world) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    if (world->jobState != kStateOpen || world->pageState != kStateClosed) return NX_ERR_FAILED;
    // The next band then runs PageStartReset, which zeroes the row counter and clears the
    // diffusion rows.
    world->firstBandPending = 1;
    // Indexed input fetches its palette anew on each page.
    world->paletteState = 0;
    world->pageState = kStateOpen;
    return 0;
  });
}

// Only the state changes; tables and rows stay for the next page until NxEndJob.
NX_EXPORT int32_t NxEndPage(World* world) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    if (world->jobState != kStateOpen || world->pageState != kStateOpen) return NX_ERR_FAILED;
    world->pageState = kStateClosed;
    return 0;
  });
}

NX_EXPORT int32_t NxEndJob(World* world) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    return EndJob(world);
  });
}

NX_EXPORT int32_t NxSaveState(World* world, void* hostContext) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    return HandOver(world, hostContext, true);
  });
}

NX_EXPORT int32_t NxRestoreState(World* world, void* hostContext) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    return HandOver(world, hostContext, false);
  });
}

// The buffer must hold at least 12 bytes.
NX_EXPORT int32_t NxVersion(char* buffer) {
  // No guard: the only fault possible is a null buffer, tested here.
  if (!buffer) return NX_ERR_EXCEPTION;
  std::memcpy(buffer, kVersionText, sizeof(kVersionText));
  return 0;
}

// Nothing is held back to flush: OutputRows hands each raster to PutOutputRaster before it asks
// for the next.
NX_EXPORT int32_t NxFlushRasters(void) { return 0; }

NX_EXPORT int32_t NxSetWorldSeed(World* world, uint32_t seed) {
  return Guarded([&] {
    if (!world) return NX_ERR_EXCEPTION;
    world->ownRandom = 1;
    world->randomSeed = seed;
    // Setting the same seed again puts the state back to its starting value.
    world->randomState = seed;
    return 0;
  });
}

}  // extern "C"
