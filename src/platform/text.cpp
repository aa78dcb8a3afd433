// Bounded text formatting and copying.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace tarvisk {

// Bounds text to the buffer size given, keeping room for the terminating zero and cutting what
// does not fit. Formatting returns the length kept: ten characters into 8 bytes give 7. Copying
// empties the destination and lets TextAppend do the bounded work, so both report truncation
// alike.
int32_t FormatText(char* buffer, size_t size, const char* format, ...) {
  if (!buffer || size == 0) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  if (n < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(n) < size ? n : static_cast<int32_t>(size - 1);
}

size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

bool TextCopy(char* dest, size_t size, const char* source) {
  if (!dest || size == 0) return false;
  dest[0] = '\0';
  return TextAppend(dest, size, source);
}

bool TextAppend(char* dest, size_t size, const char* source) {
  if (!dest || size == 0) return false;
  size_t used = strnlen(dest, size);
  if (used == size) {  // no terminator inside the buffer: repair and refuse
    dest[size - 1] = '\0';
    return false;
  }
  const size_t length = TextLength(source);
  // With size 8 and 5 characters used, room is 2: appending three characters copies two and
  // returns false.
  const size_t room = size - 1 - used;
  const size_t n = length < room ? length : room;
  std::memcpy(dest + used, source, n);
  dest[used + n] = '\0';
  return n == length;
}

void FillBytes(void* dest, uint8_t value, size_t count) {
  if (count) std::memset(dest, value, count);
}

void CopyBytes(void* dest, const void* source, size_t count) {
  // memmove lets the two ranges overlap.
  if (count) std::memmove(dest, source, count);
}

}  // namespace tarvisk
