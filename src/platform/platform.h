// The platform layer: memory blocks, data tables, files, text, timers and the
// shared pseudo-random generator.  Everything else in the library reaches the
// operating system only through these functions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvisk.h"

namespace tarvisk {

inline bool Failed(int32_t status) { return status < 0; }

// ---- Memory blocks -------------------------------------------------------
// A block is reachable only between LockBlock and UnlockBlock.  Locks nest.
struct Block;
using BlockHandle = Block*;

// tail: zero-filled bytes reachable after the block's size (not counted in
// BlockSize), for rows whose last group of 8 samples is only partly inside.
int32_t AllocBlock(uint32_t size, BlockHandle* handleOut, uint32_t tail = 0);  // 0 or NX_ERR_MEMORY
int32_t LockBlock(BlockHandle handle, void** pointerOut);    // 0 or NX_ERR_MEMORY
int32_t UnlockBlock(BlockHandle handle);                     // always 0
int32_t FreeBlock(BlockHandle handle);                       // always 0; may be locked
uint32_t BlockSize(BlockHandle handle);
uint32_t BlockReach(BlockHandle handle);  // size plus the zeroed tail

// Zeroed blocks addressed by pointer (growable arrays of the image store).
void* AllocZeroed(uint32_t size);                  // locked, zero-filled; null on failure
void* ReallocZeroed(void* pointer, uint32_t size);  // added bytes zero; null on failure
void FreeByPointer(void* pointer);

// ---- Data tables ---------------------------------------------------------
// The library's read-only tables, embedded at build time, found by identifier.
constexpr int32_t kTableType = 300;
struct TableRecord;
using TableHandle = const TableRecord*;

int32_t FindTable(int32_t type, uint16_t id, TableHandle* handleOut);  // 0 or NX_ERR_SYSTEM
int32_t LockTable(TableHandle handle, const void** pointerOut);        // 0 or NX_ERR_SYSTEM
int32_t UnlockTable(TableHandle handle);                               // 0
int32_t FreeTable(TableHandle handle);                                 // 0 or NX_ERR_SYSTEM
uint32_t TableSize(TableHandle handle);                                // bytes, 0 for null

// ---- Files ---------------------------------------------------------------
// Handles are 32-bit; 0 means no file.  Counts are 16-bit.
using FileHandle = int32_t;
constexpr int32_t kFileRead = 0, kFileWrite = 1, kFileReadWrite = 2;
constexpr int32_t kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2;

FileHandle FileOpen(const char* path, int32_t mode, int32_t truncate);
// Creates the file only if no file or link of that name exists (never follows
// a symbolic link); 0 when it exists or cannot be created.
FileHandle FileCreateExclusive(const char* path);
uint16_t FileRead(FileHandle file, void* buffer, uint32_t count);
uint16_t FileWrite(FileHandle file, const void* buffer, uint32_t count);
int32_t FileSeek(FileHandle file, int32_t origin, int32_t offset);  // 0 or NX_ERR_SYSTEM
int32_t FileClose(FileHandle file);                                 // 0 on success
bool PathExists(const char* path);
int32_t RemoveFile(const char* path);  // 0 on success

// ---- Text ----------------------------------------------------------------
// Bounded formatting: never writes more than size bytes (including the
// terminating zero); returns the length written.
int32_t FormatText(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
constexpr size_t kLineBufferSize = 84;
size_t TextLength(const char* text);
// Copy / append, truncated to fit size bytes including the terminator.
// Return false when the text did not fit.
bool TextCopy(char* dest, size_t size, const char* source);
bool TextAppend(char* dest, size_t size, const char* source);
void FillBytes(void* dest, uint8_t value, size_t count);
void CopyBytes(void* dest, const void* source, size_t count);

// ---- Timers --------------------------------------------------------------
// A counter at 10 MHz on the monotonic clock.
struct Timer {
  uint32_t start;  // low 32 bits of the counter at TimerStart
  uint32_t stop;   // low 32 bits of the counter at TimerStop
  uint32_t total;  // accumulated, in units of 100 counter ticks
  uint32_t state;  // 0 reset, 1 running, 2 stopped
};
void TimerReset(Timer* timer);
void TimerStart(Timer* timer);
void TimerStop(Timer* timer);
uint32_t TimerMicroseconds(const Timer* timer);
uint64_t CounterNow();        // the 10 MHz counter
uint64_t CounterFrequency();  // 10000000

// ---- Pseudo-random numbers (one seed shared by every World) ---------------
void SeedRandom(uint32_t seed);
uint32_t NextRandom();  // 0..32767
// The same sequence on a state of the caller's (a World's own sequence).
uint32_t NextRandom(uint32_t* state);

// ---- Test hooks (not exported) -------------------------------------------
namespace testhooks {
// Replace (or add) table id with a copy of size bytes at data; data null
// removes the table.  RestoreTables undoes every replacement.
void ReplaceTable(uint16_t id, const void* data, uint32_t size);
void RemoveTable(uint16_t id);
void RestoreTables();
// Number of FindTable calls that succeeded for id since the last reset.
uint32_t TableLoads(uint16_t id);
void ResetTableLoads();
// FreeTable reports a failure while on.
void FailTableRelease(bool on);
// Live memory blocks (AllocBlock and AllocZeroed) and allocations made so far.
int64_t LiveBlocks();
uint64_t BlockAllocations();
// The allocation after the next n succeeds fails (n < 0: never fail).
void FailAllocationAfter(int64_t n);
// Every first lock of a block moves it to a new address (stale pointers
// kept across an unlock then read freed memory).
void SetMoveOnLock(bool on);
}  // namespace testhooks

}  // namespace tarvisk
