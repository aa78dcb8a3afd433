#include "output_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace cli {

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) {
    errno_ = errno ? errno : EIO;
    what_ = "cannot create";
    return;
  }
  // Only a regular file is ours to remove; a device or a pipe stays.
  struct stat info;
  regular_ = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
}

void OutputFile::Discard() {
  if (regular_) std::remove(path_.c_str());
}

OutputFile::~OutputFile() {
  if (!file_) return;
  std::fclose(file_);
  Discard();
}

void OutputFile::Failed(const char* what) {
  if (errno_ != 0) return;  // the first failure is the one to tell
  errno_ = errno ? errno : EIO;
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
    FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) Failed("cannot close");
    if (!ok()) Discard();
  }
  if (ok()) return true;
  error = path_ + ": " + what_ + " (" + std::strerror(errno_) + ")";
  return false;
}

}  // namespace cli
