// Writing the diagnostic files: the platform's file counts are 16-bit, so
// every longer write goes out in pieces; a short write switches the output
// off rather than leaving the band to notice.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace tarvisk {

// The largest piece handed to FileRead or FileWrite at once.
constexpr uint32_t kFilePiece = 32767;

// Writes count bytes; false when the file took fewer.
bool WriteBytes(FileHandle file, const void* data, uint32_t count);
// Reads count bytes; false when the file gave fewer.
bool ReadBytes(FileHandle file, void* data, uint32_t count);

// Writes to one diagnostic output.  On a short write the file is closed, its
// handle and its switch are cleared, and nothing more is written to it.
void WriteOutput(FileHandle* file, int32_t* switchOn, const void* data, uint32_t count);

}  // namespace tarvisk
