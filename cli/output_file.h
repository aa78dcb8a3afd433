// A file the program writes as a result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace cli {

// Keeps the first failure with errno's text (a full disk, a file too large,
// a missing directory) and names the file with it.  A file that is not
// written completely is removed, so that nothing half written is left
// looking like a result.
class OutputFile {
 public:
  explicit OutputFile(std::string path);
  ~OutputFile();  // not finished: closed and removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return errno_ == 0; }
  const std::string& path() const { return path_; }
  bool Write(const void* data, size_t bytes);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes and closes.  On any failure since opening: removes the file and
  // explains in error, "PATH: cannot write (No space left on device)".
  bool Finish(std::string& error);

 private:
  void Failed(const char* what);
  void Discard();

  std::string path_;
  FILE* file_ = nullptr;
  bool regular_ = false;
  int errno_ = 0;
  const char* what_ = "";
};

}  // namespace cli
