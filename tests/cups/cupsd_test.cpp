// End to end through a private CUPS server: its own configuration and
// spool directories, a local socket only, a file: device; lpadmin adds a
// queue with our PPD and lp submits a PDF.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cups_fixture.h"

namespace cups_test {
namespace {

// Prints a PDF through a cupsd of its own, run as a child process. The constructor builds the
// directory tree and both configuration files, forks the server and waits for its socket. The test
// checks Running() first, since the constructor reports no failure, then sends lpadmin, lp and
// lpstat through Client(). It polls until the queue is empty and the output exists, and reads the
// TIFF and logs while the server is still up, because the destructor stops it and deletes the
// whole tree.
class PrivateCupsd {
 public:
  PrivateCupsd() {
    char name[] = "/tmp/tarvisk-cupsd-XXXXXX";  // short: a socket path has a small limit
    dir_ = mkdtemp(name);
    // mkdtemp creates the directory with mode 0700, which would shut lp out of everything below
    // it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);  // lp passes through it
    for (const char* sub :
         {"serverbin/filter", "serverbin/backend", "root", "spool", "cache", "state", "tmp", "log", "out"})
      fs::create_directories(dir_ / sub);
    // CUPS's own programs, with our filter among its filters.
    for (const char* sub : {"filter", "backend"})
      for (const auto& e : fs::directory_iterator(fs::path("/usr/lib/cups") / sub))
        fs::create_symlink(e.path(), dir_ / "serverbin" / sub / e.path().filename());
    // Nothing is added to the daemon programs, so one link to the directory will do; filter is a
    // real directory because it takes the extra link below.
    fs::create_symlink("/usr/lib/cups/daemon", dir_ / "serverbin/daemon");
    fs::create_symlink(kFilter, dir_ / "serverbin/filter/rastertotarvisk");
    // Filters run as lp: they write into tmp, the file: device into out.
    fs::permissions(dir_ / "tmp", fs::perms::all);
    fs::permissions(dir_ / "out", fs::perms::all);
    const std::string d = dir_.string();
    // The stream is a temporary, so the file is flushed and closed at the end of the statement,
    // well before cupsd reads it.
    std::ofstream(dir_ / "cups-files.conf")
        << "FileDevice Yes\nServerRoot " << d << "/root\nServerBin " << d << "/serverbin\nDataDir /usr/share/cups\n"
        << "RequestRoot " << d << "/spool\nCacheDir " << d << "/cache\nStateDir " << d << "/state\nTempDir " << d
        << "/tmp\nErrorLog " << d << "/log/error_log\nAccessLog " << d << "/log/access_log\nPageLog " << d
        << "/log/page_log\nPrintcap " << d << "/printcap\nUser lp\nGroup lp\n";
    std::ofstream(dir_ / "cupsd.conf") << "Listen " << d << "/cups.sock\nBrowsing Off\nWebInterface No\nLogLevel info\n"
                                       << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
    pid_ = fork();
    if (pid_ == 0) {
      const std::string conf = d + "/cupsd.conf", files = d + "/cups-files.conf";
      // The first open empties the file and the second appends, so opening stderr does not
      // truncate it again.
      freopen((d + "/log/cupsd.out").c_str(), "w", stdout);
      freopen((d + "/log/cupsd.out").c_str(), "a", stderr);
      // With -f cupsd stays in the foreground, so pid_ is the server itself and the destructor's
      // signal and wait reach it.
      execlp("cupsd", "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), (char*)nullptr);
      // Reached only when exec fails; _exit ends the child without running the test program's exit
      // handlers or flushing its copied buffers.
      _exit(127);
    }
    // Waits at most 100 x 50 ms, about 5 s, and returns either way.
    for (int i = 0; i < 100 && !fs::exists(dir_ / "cups.sock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ~PrivateCupsd() {
    if (pid_ > 0) {
      // The server is stopped and reaped before the tree is removed, so it does not write into
      // directories being deleted.
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  bool Running() const { return pid_ > 0 && fs::exists(dir_ / "cups.sock"); }
  // A CUPS client command against this server.
  int Client(const std::string& command, const std::string& log) const {
    // Output is appended, so several commands can share one log.
    return Shell("CUPS_SERVER=" + Quote((dir_ / "cups.sock").string()) + " " + command + " >> " + Quote(log) + " 2>&1");
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
};

TEST(PrivateCupsd, LpPrintsEveryPageOfAPdfToAFileDevice) {
  if (getuid() != 0) GTEST_SKIP() << "a private cupsd runs its filters as lp: it needs root";
  PrivateCupsd cupsd;
  ASSERT_TRUE(cupsd.Running()) << Slurp(cupsd.dir() / "log/cupsd.out");
  const std::string log = (cupsd.dir() / "log/client").string();
  const fs::path out = cupsd.dir() / "out/job.tif";
  // After -p, -E enables the queue and makes it accept jobs.
  ASSERT_EQ(cupsd.Client("lpadmin -p tarvisk -E -v file://" + out.string() + " -P " +
                             Quote(kBinaryDir + "/ppd/ppd/tarvisk-eskel.ppd"),
                         log),
            0)
      << Slurp(log);
  ASSERT_EQ(cupsd.Client("lp -d tarvisk -o page-ranges=19-21 -o MediaType=Glossy " + Quote(kColourGuide), log), 0)
      << Slurp(log);
  // The job is done when the queue is empty again.
  bool done = false;
  // Gives up after 240 waits of 250 ms, a minute plus the lpstat calls, or sooner when the log
  // says the job stopped.
  for (int i = 0; i < 240 && !done && Slurp(cupsd.dir() / "log/error_log").find("Job stopped") == std::string::npos;
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    const std::string queue = (cupsd.dir() / "log/queue").string();
    // Client() appends, so an old listing would keep the file from ever being empty.
    fs::remove(queue);
    cupsd.Client("lpstat -o tarvisk", queue);
    // An lpstat error also lands in this file, so a failed query does not pass for an empty queue.
    done = fs::exists(out) && Slurp(queue).empty();
  }
  const std::string errors = Slurp(cupsd.dir() / "log/error_log");
  ASSERT_TRUE(done) << errors;
  EXPECT_NE(errors.find("Job completed"), std::string::npos) << errors;
  EXPECT_NE(errors.find("rastertotarvisk"), std::string::npos) << errors;
  std::vector<TiffPage> pages;
  std::string error;
  ASSERT_TRUE(ReadTiff(out, pages, error)) << error << "\n" << errors;
  ASSERT_EQ(pages.size(), 3u) << errors;
  for (const auto& page : pages) {
    EXPECT_EQ(page.samples, 4);
    EXPECT_GT(page.Coverage(0) + page.Coverage(1) + page.Coverage(2) + page.Coverage(3), 0.01);
  }
  // Accounting: CUPS counted the filter's PAGE: messages.
  const std::string pageLog = Slurp(cupsd.dir() / "log/page_log");
  EXPECT_NE(pageLog.find(" total 3 "), std::string::npos) << pageLog;
}

}  // namespace
}  // namespace cups_test
