// A file the program writes as a result.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace cli {

// How a result reaches its name.
enum class Placement {
  // Opened under its own name: a file the user names, which may be a
  // device or a pipe (`chart /dev/stdout`).
  Direct,
  // Written under a temporary name beside it, created exclusively and never
  // through a symbolic link, and renamed into place only once complete.  A
  // symbolic link where the file goes is refused, not followed.
  Replace,
  // Standard output, left open for what follows (the planes of every page
  // go there one after another); the path only names it in messages.
  Stream,
};

// Keeps the first failure with errno's text (a full disk, a file too large,
// a missing directory) and names the file with it.  A file that is not
// written completely is removed, so that nothing half written is left
// looking like a result.
class OutputFile {
 public:
  explicit OutputFile(std::string path, Placement placement = Placement::Direct);
  ~OutputFile();  // not finished: closed and removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool ok() const { return errno_ == 0; }
  const std::string& path() const { return path_; }
  bool Write(const void* data, size_t bytes);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }
  // Flushes and closes (and renames into place).  On any failure since
  // opening: removes what was written and explains in error,
  // "PATH: cannot write (No space left on device)".
  bool Finish(std::string& error);

 private:
  void Failed(const char* what, int why = 0);
  void Discard();
  void OpenBeside();
  bool RefuseLink();

  std::string path_;
  std::string written_;  // the name written under: path_ or the temporary name
  FILE* file_ = nullptr;
  bool regular_ = false;
  bool stream_ = false;  // standard output: flushed, never closed nor removed
  int errno_ = 0;
  const char* what_ = "";
};

// The prefix and suffix of the temporary names beside FILE: ".FILE.part-".
std::string TemporaryPrefix(const std::string& file);

}  // namespace cli
