#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace cli {

std::string TemporaryPrefix(const std::string& file) { return "." + file + ".part-"; }

OutputFile::OutputFile(std::string path, Placement placement) : path_(std::move(path)), written_(path_) {
  if (placement == Placement::Replace) {
    OpenBeside();
    return;
  }
  if (placement == Placement::Stream) {
    file_ = stdout;
    stream_ = true;
    return;
  }
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) {
    Failed("cannot create");
    return;
  }
  // Only a regular file is ours to remove; a device or a pipe stays.
  struct stat info;
  regular_ = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
}

// A symbolic link where the result goes is never followed nor replaced.
bool OutputFile::RefuseLink() {
  struct stat info;
  if (lstat(path_.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  Failed("is a symbolic link, not followed", ELOOP);
  return true;
}

void OutputFile::OpenBeside() {
  if (RefuseLink()) return;
  const size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
  const std::string prefix = dir + TemporaryPrefix(path_.substr(slash == std::string::npos ? 0 : slash + 1));
  for (int attempt = 0; attempt < 100; ++attempt) {
    written_ = prefix + std::to_string(getpid()) + "-" + std::to_string(attempt);
    const int fd = open(written_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    file_ = fdopen(fd, "wb");
    if (!file_) {
      Failed("cannot create");
      close(fd);
      unlink(written_.c_str());
      return;
    }
    regular_ = true;
    return;
  }
  Failed("cannot create");
}

void OutputFile::Discard() {
  if (regular_) std::remove(written_.c_str());
}

OutputFile::~OutputFile() {
  if (!file_ || stream_) return;
  std::fclose(file_);
  Discard();
}

void OutputFile::Failed(const char* what, int why) {
  if (errno_ != 0) return;  // the first failure is the one to tell
  errno_ = why ? why : errno ? errno : EIO;
  what_ = what;
}

bool OutputFile::Write(const void* data, size_t bytes) {
  if (!ok()) return false;
  errno = 0;
  if (std::fwrite(data, 1, bytes, file_) != bytes) Failed("cannot write");
  return ok();
}

bool OutputFile::Finish(std::string& error) {
  if (file_) {
    errno = 0;
    if (ok() && std::fflush(file_) != 0) Failed("cannot write");
    if (stream_) {
      file_ = nullptr;  // standard output stays open for what follows
    } else {
      // A result renamed into place is on the disk first: a late failure of
      // the device is told here, not lost after the rename.
      if (ok() && written_ != path_ && fsync(fileno(file_)) != 0) Failed("cannot write");
      FILE* file = file_;
      file_ = nullptr;
      errno = 0;
      if (std::fclose(file) != 0) Failed("cannot close");
      if (ok() && written_ != path_ && !RefuseLink() && std::rename(written_.c_str(), path_.c_str()) != 0)
        Failed("cannot rename into place");
      if (!ok()) Discard();
    }
  }
  if (ok()) return true;
  error = path_ + ": " + what_ + " (" + std::strerror(errno_) + ")";
  return false;
}

}  // namespace cli
