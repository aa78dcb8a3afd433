// Files over POSIX descriptors.  Handles are the descriptor plus one, so
// that 0 means "no file" everywhere in the library.
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/platform.h"

namespace tarvisk {

namespace {
// Wraps POSIX descriptors in handles shifted up by one: descriptor 0 becomes handle 1, and a
// handle of 0 or less turns back into -1, which the system calls refuse. The open functions give a
// handle, the read, write and seek functions share that descriptor's file position, and closing
// ends its use. Failures come back as plain values, with errno left for the caller to inspect.
int Descriptor(FileHandle file) { return file > 0 ? file - 1 : -1; }
FileHandle HandleOf(int fd) { return (fd >= 0 && fd < INT32_MAX) ? fd + 1 : 0; }

int AccessFlags(int32_t mode) {
  switch (mode) {
    case kFileRead: return O_RDONLY;
    case kFileWrite: return O_WRONLY;
    default: return O_RDWR;
  }
}
}  // namespace

FileHandle FileOpen(const char* path, int32_t mode, int32_t truncate) {
  if (!path) return 0;
  int fd = -1;
  if (!truncate) fd = ::open(path, AccessFlags(mode) | O_CLOEXEC);
  if (fd < 0) fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  const FileHandle file = HandleOf(fd);
  // Handles that can write start at the end of the file, so writes append; a descriptor that
  // cannot seek, such as a pipe, is closed and refused.
  if (mode != kFileRead && FileSeek(file, kSeekEnd, 0) != 0) {
    ::close(fd);
    return 0;
  }
  return file;
}

FileHandle FileCreateExclusive(const char* path) {
  if (!path) return 0;
  // O_EXCL makes the existence test and the creation one atomic step.
  const int fd = ::open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  return fd < 0 ? 0 : HandleOf(fd);
}

uint16_t FileRead(FileHandle file, void* buffer, uint32_t count) {
  const uint16_t want = static_cast<uint16_t>(count);
  uint16_t done = 0;
  while (done < want) {
    const ssize_t n = ::read(Descriptor(file), static_cast<char*>(buffer) + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    // An error drops the count so far, while end of file below returns the bytes already read.
    if (n < 0) return 0;
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

uint16_t FileWrite(FileHandle file, const void* buffer, uint32_t count) {
  const uint16_t want = static_cast<uint16_t>(count);
  uint16_t done = 0;
  while (done < want) {
    const ssize_t n = ::write(Descriptor(file), static_cast<const char*>(buffer) + done, want - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? 0 : done;
    done = static_cast<uint16_t>(done + n);
  }
  return done;
}

int32_t FileSeek(FileHandle file, int32_t origin, int32_t offset) {
  int whence = SEEK_SET;
  if (origin == kSeekCurrent) whence = SEEK_CUR;
  else if (origin == kSeekEnd) whence = SEEK_END;
  else if (origin != kSeekStart) return NX_ERR_SYSTEM;
  // Only the sign of the new position matters, so positions beyond 32 bits still count as success.
  return ::lseek(Descriptor(file), offset, whence) < 0 ? NX_ERR_SYSTEM : 0;
}

int32_t FileClose(FileHandle file) { return ::close(Descriptor(file)) == 0 ? 0 : -1; }

bool PathExists(const char* path) {
  struct stat info;
  // lstat does not follow links, so a dangling link counts as existing, in line with O_EXCL.
  return path && ::lstat(path, &info) == 0;
}

int32_t RemoveFile(const char* path) { return (path && ::unlink(path) == 0) ? 0 : -1; }

}  // namespace tarvisk
