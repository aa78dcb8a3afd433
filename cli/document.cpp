// PDF and PostScript documents, rendered into pages by Ghostscript.  It is
// run as a program, with an argument vector and no shell, in a directory of
// its own that only this user can enter, and with -dSAFER, so that the
// document can neither read nor write other files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image_io.h"

// Handed to the child below, so that Ghostscript runs with this process's environment.
extern char** environ;

namespace cli {

namespace {

// Every page at once must fit in memory: at 300 dpi a letter page is 25 MB.
constexpr uint64_t kMaxDocumentBytes = uint64_t{4} << 30;

// A private temporary directory, removed with everything in it.
class PrivateDirectory {
 public:
  // mkdtemp fills in the X's in place and creates the directory with mode 0700. If it fails, path_
  // stays empty, which is how the caller finds out. An empty TMPDIR counts as unset.
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvisk-XXXXXX";
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~PrivateDirectory() {
    // The error_code form does not throw on a failed removal, as a destructor must not.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // With two owners, the first to go would delete the directory under the other.
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The last line Ghostscript wrote that says something.
std::string LastLine(const std::string& file) {
  // A log that cannot be opened yields no lines, so the result is an empty string and the caller
  // leaves out the brackets.
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (line.find_first_not_of(" \t\r") != std::string::npos) last = line;
  return last;
}

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string& error, const std::string& path, const std::string& why) {
  error = path + ": " + why;
  return false;
}

}  // namespace

// Copies the stream into the private directory, lets Ghostscript write one PPM per page beside it,
// and loads those back. The directory goes away on each return, after the pages are in memory.
// When a later page fails, pages may already hold the earlier ones.
bool RenderDocument(FILE* stream, const std::string& path, const char* kind, const LoadSettings& settings,
                    std::vector<Image>& pages, std::string& error) {
  const int xDpi = settings.renderXDpi, yDpi = settings.renderYDpi;
  PrivateDirectory dir;
  if (dir.path().empty()) return Fail(error, path, std::string("cannot make a temporary directory (") + std::strerror(errno) + ")");
  const std::string input = dir.path() + "/document", log = dir.path() + "/gs.log";
  {
    std::FILE* copy = std::fopen(input.c_str(), "wb");
    if (!copy) return Fail(error, path, std::string("cannot copy the document (") + std::strerror(errno) + ")");
    char buffer[1 << 16];
    size_t n;
    // Once a write falls short, ok stays false and no further write is tried, though the stream is
    // still read to its end.
    bool ok = true;
    while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) ok = ok && std::fwrite(buffer, 1, n, copy) == n;
    // fclose stands first so that the copy is closed even if a write failed. Its own result counts
    // too, since buffered bytes may only reach the disk here.
    ok = std::fclose(copy) == 0 && ok && !std::ferror(stream);
    // A short write need not set errno, so EIO stands in for 0.
    if (!ok) return Fail(error, path, std::string("cannot copy the document (") + std::strerror(errno ? errno : EIO) + ")");
  }
  std::vector<std::string> args = {"gs",
                                   "-q",
                                   "-dSAFER",
                                   "-dBATCH",
                                   "-dNOPAUSE",
                                   "-dNOPROMPT",
                                   "-sDEVICE=ppmraw",
                                   "-r" + std::to_string(xDpi) + "x" + std::to_string(yDpi),
                                   "-dTextAlphaBits=4",
                                   "-dGraphicsAlphaBits=4",
                                   "-dFirstPage=" + std::to_string(settings.firstPage),
                                   "-sOutputFile=" + dir.path() + "/page-%05d.ppm"};
  // A lastPage of 0 sets no limit, and rendering runs to the end of the document.
  if (settings.lastPage > 0) args.push_back("-dLastPage=" + std::to_string(settings.lastPage));
  // Ghostscript takes the word after "--" as the file to run and anything later as that file's
  // arguments, so all switches have to be in place before this.
  args.insert(args.end(), {"--", input});
  std::vector<char*> argv;
  // These pointers reach into args, which must not be changed between here and the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The actions run in the order they were added: standard output has to be the log before
  // standard error is made a duplicate of it.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawnp returns the error number instead of setting errno, hence strerror(spawned) below.
  const int spawned = posix_spawnp(&pid, "gs", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == ENOENT)
    return Fail(error, path, std::string("a ") + kind + " document is rendered by Ghostscript (gs), which is not installed");
  if (spawned != 0) return Fail(error, path, std::string("cannot run Ghostscript (") + std::strerror(spawned) + ")");
  int status = 0;
  // A signal may interrupt the wait while the child is still running, so it is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal counts as failure just like a non-zero exit status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string said = LastLine(log);
    return Fail(error, path, std::string("Ghostscript cannot render this ") + kind + " document" +
                                 (said.empty() ? "" : " (" + said + ")"));
  }
  uint64_t bytes = 0;
  LoadSettings plain;
  plain.renderDocuments = false;
  // The files are numbered from 1 whatever the first page was, and the first missing number ends
  // the loop.
  for (int page = 1;; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "/page-%05d.ppm", page);
    const std::string file = dir.path() + name;
    if (!std::filesystem::exists(file)) break;
    std::vector<Image> rendered;
    if (!LoadPages(file, plain, rendered, error) || rendered.size() != 1)
      return Fail(error, path, "page " + std::to_string(page) + " as Ghostscript rendered it cannot be read");
    // A letter page at 300 dpi is 2550 x 3300 x 3 = 25,245,000 bytes, so 170 of them stay under
    // the limit and the 171st is refused.
    bytes += rendered[0].pixels.size();
    if (bytes > kMaxDocumentBytes)
      return Fail(error, path, "the pages at " + std::to_string(xDpi) + " x " + std::to_string(yDpi) +
                                   " dpi take more than " + std::to_string(kMaxDocumentBytes >> 30) + " GB; print fewer at a time");
    rendered[0].fileXDpi = xDpi;
    rendered[0].fileYDpi = yDpi;
    // With firstPage 3, file 1 is page 3 of the document.
    rendered[0].page = settings.firstPage + page - 1;
    pages.push_back(std::move(rendered[0]));
  }
  // Asking for a first page beyond the end gives "has no page 9"; from page 1 it reads "has no
  // pages".
  if (pages.empty())
    return Fail(error, path, std::string("the ") + kind + " document has no page" +
                                 (settings.firstPage > 1 ? " " + std::to_string(settings.firstPage) : "s"));
  return true;
}

}  // namespace cli
