// Piecewise file writes and reads for the diagnostic outputs.
#include "diag/diag_io.h"

namespace tarvisk {

// A count of 70000 goes out as pieces of 32767, 32767 and 4466 bytes; pieces written before a
// failure stay in the file.
bool WriteBytes(FileHandle file, const void* data, uint32_t count) {
  if (file == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (count > 0) {
    const uint32_t piece = count < kFilePiece ? count : kFilePiece;
    if (FileWrite(file, bytes, piece) != piece) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

// On failure the buffer may already hold earlier pieces, which is why LoadCache marks its cache
// empty before calling.
bool ReadBytes(FileHandle file, void* data, uint32_t count) {
  if (file == 0) return false;
  auto* bytes = static_cast<uint8_t*>(data);
  while (count > 0) {
    const uint32_t piece = count < kFilePiece ? count : kFilePiece;
    if (FileRead(file, bytes, piece) != piece) return false;
    bytes += piece;
    count -= piece;
  }
  return true;
}

void WriteOutput(FileHandle* file, int32_t* switchOn, const void* data, uint32_t count) {
  if (*file == 0 || !*switchOn) return;
  if (WriteBytes(*file, data, count)) return;
  // The handle is zeroed after this close so that CloseOutput, run later by DiagnosticsClose, does
  // not close it again.
  FileClose(*file);
  *file = 0;
  *switchOn = 0;
}

}  // namespace tarvisk
