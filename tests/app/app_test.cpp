// The printer application end to end: a server on a loopback port with its
// own state directory, a printer with a file: device, jobs by ipptool's
// print-job test and by the application's own submit, every output page read
// back with libtiff.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "cups/cups_fixture.h"

namespace {

using namespace cups_test;
using namespace std::chrono_literals;

const std::string kApp = kBinaryDir + "/app/tarvisk-printer-app";
const std::string kJobStateTest = kSourceDir + "/tests/app/job-state.test";
const std::string kPrintJobTest = "/usr/share/cups/ipptool/print-job.test";  // cups-ipp-utils
constexpr const char* kPrinter = "e2e";
constexpr const char* kDriver = "tarvisk_ivrel";
// The page the colour guide's photographs are on, and two pages of text and figures.
constexpr int kPhotoPage = 28, kFirstTextPage = 2, kLastTextPage = 3;

int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(s);
  return port;
}

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

struct JobState {
  std::string state, reasons, message;
  int impressions = -1;
};

// A server of its own: state, spool, log, socket and outputs under one
// temporary directory; stopped whatever the test does.
class Server {
 public:
  explicit Server(const fs::path& dir) : dir_(dir), port_(FreePort()) {
    fs::create_directories(dir_ / "out");
  }
  ~Server() { Stop(); }

  // PAPPL puts the sub-commands' socket under SNAP_COMMON: one per server.
  std::string Env() const { return "SNAP_COMMON=" + Quote(dir_.string()) + " "; }
  std::string Uri() const { return "ipp://localhost:" + std::to_string(port_) + "/ipp/print/" + kPrinter; }
  std::string Http(const std::string& path) const { return "http://localhost:" + std::to_string(port_) + path; }
  fs::path OutDir() const { return dir_ / "out"; }
  fs::path State() const { return dir_ / "state"; }

  bool Start() {
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // the server never outlives the test
      setenv("SNAP_COMMON", dir_.c_str(), 1);
      const std::string state = State().string(), port = "server-port=" + std::to_string(port_),
                        log = "log-file=" + (dir_ / "server.log").string();
      execl(kApp.c_str(), kApp.c_str(), "server", "--state", state.c_str(), "-o", port.c_str(), "-o", log.c_str(),
            "-o", "log-level=debug", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Ready when it listens on its port and its socket.  (A sub-command that
    // finds no server starts a private one of its own: none is run before.)
    for (int i = 0; i < 100; ++i) {
      if (Listening() && fs::exists(dir_ / "tarvisk-printer-app.sock")) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  bool Listening() const {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port_));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
  }

  // Shuts the server down, by its own sub-command, then by signal.
  void Stop() {
    if (pid_ <= 0) return;
    if (!Alive()) {  // a sub-command would start a private server of its own
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
      return;
    }
    Run("shutdown");
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return void(pid_ = -1);
      std::this_thread::sleep_for(100ms);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  // Kills the server the hard way, as a crash or a power cut would.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    // Left behind by the killed server; the next one is ready when it makes its own.
    fs::remove(dir_ / "tarvisk-printer-app.sock");
  }

  bool Alive() const { return pid_ > 0 && kill(pid_, 0) == 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

  int Run(const std::string& args) const { return Shell(Env() + Quote(kApp) + " " + args + " >/dev/null 2>&1"); }
  std::string Read(const std::string& args) const { return Output(Env() + Quote(kApp) + " " + args + " 2>&1"); }

  bool AddPrinter(const std::string& driver = kDriver) {
    return Run(std::string("add -d ") + kPrinter + " -m " + driver + " -v " +
               Quote("file://" + OutDir().string())) == 0;
  }

  // The job's state, message and reasons as IPP answers them.
  JobState Job(int id) const {
    const std::string csv = Output("ipptool -c -d job_id=" + std::to_string(id) + " " + Quote(Uri()) + " " +
                                   Quote(kJobStateTest) + " 2>/dev/null");
    JobState s;
    std::istringstream lines(csv);
    std::string header, row;
    std::getline(lines, header);
    if (!std::getline(lines, row)) return s;
    std::vector<std::string> f;
    std::string cell;
    std::istringstream cells(row);
    while (std::getline(cells, cell, ',')) f.push_back(cell);
    while (f.size() < 4) f.emplace_back();
    s.state = f[0];
    s.reasons = f[1];
    s.impressions = f[2].empty() ? -1 : std::atoi(f[2].c_str());
    // The message may hold commas of its own.
    const size_t at = row.find(',', row.find(',', row.find(',') + 1) + 1);
    s.message = at == std::string::npos ? "" : row.substr(at + 1);
    if (s.message.size() >= 2 && s.message.front() == '"') s.message = s.message.substr(1, s.message.size() - 2);
    return s;
  }

  // Waits until the job has ended (completed, aborted or canceled).
  JobState Finished(int id, std::chrono::seconds limit = 120s) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    JobState s;
    do {
      s = Job(id);
      if (s.state == "completed" || s.state == "aborted" || s.state == "canceled") return s;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return s;
  }

  // submit prints "PRINTER-ID" for the job it created.
  int Submit(const fs::path& file, const std::string& options = "") const {
    const std::string out = Read(std::string("submit -d ") + kPrinter + " " + options + " " + Quote(file.string()));
    const size_t dash = out.rfind('-');
    return dash == std::string::npos ? -1 : std::atoi(out.c_str() + dash + 1);
  }

  // ipptool's print-job test; the job id from its answer.
  int PrintJob(const fs::path& file, const std::string& variables = "") const {
    const std::string out = Output("ipptool -tv -f " + Quote(file.string()) + " " + variables + " " + Quote(Uri()) +
                                   " " + Quote(kPrintJobTest) + " 2>&1");
    const size_t at = out.find("job-id (integer) = ");
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 19);
  }

  // The file the file: device wrote for a job: "<job name>.prn".
  fs::path Printed(const std::string& jobName) const { return OutDir() / (jobName + ".prn"); }

  // print-job.test names no job, so its output is "Untitled.prn": renamed
  // after the document once the job has ended.
  JobState PrintJobToEnd(const fs::path& file) const {
    const int id = PrintJob(file);
    if (id <= 0) return JobState{};
    const JobState s = Finished(id);
    std::error_code ec;
    fs::rename(Printed("Untitled"), Printed(file.filename().string()), ec);
    return s;
  }

 private:
  fs::path dir_;
  int port_;
  pid_t pid_ = -1;
};

bool RenderImage(const std::string& device, int page, int dpi, const fs::path& out) {
  return Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -r" + std::to_string(dpi) +
               " -dFirstPage=" + std::to_string(page) + " -dLastPage=" + std::to_string(page) +
               " -sOutputFile=" + Quote(out.string()) + " " + Quote(kColourGuide) + " >/dev/null 2>&1") == 0 &&
         fs::exists(out) && fs::file_size(out) > 0;
}

std::vector<TiffPage> ReadPages(const fs::path& path) {
  std::vector<TiffPage> pages;
  std::string error;
  EXPECT_TRUE(ReadTiff(path, pages, error)) << path << ": " << error;
  return pages;
}

// Dots in the rows of the top and bottom fifth of an inch: inside the page's
// quarter-inch margin nothing may print.
uint64_t MarginDots(const TiffPage& page) {
  const uint32_t band = uint32_t(page.yRes / 5);
  uint64_t n = 0;
  for (const auto& plane : page.levels)
    for (uint32_t y = 0; y < page.height; ++y)
      if (y < band || y >= page.height - band)
        for (uint32_t x = 0; x < page.width; ++x) n += plane[size_t(y) * page.width + x] != 0;
  return n;
}

// A letter page at the page's own resolution, four dyes, ink on every dye,
// none in the margins.
void ExpectLetterPage(const TiffPage& page, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_GT(page.xRes, 0);
  EXPECT_NEAR(page.width / page.xRes, 8.5, 0.01);
  EXPECT_NEAR(page.height / page.yRes, 11.0, 0.01);
  ASSERT_EQ(page.samples, 4);
  for (int s = 0; s < page.samples; ++s) {
    EXPECT_GT(page.Coverage(s), 0.001) << "sample " << s;
    EXPECT_LT(page.Coverage(s), 0.6) << "sample " << s;
  }
  EXPECT_EQ(MarginDots(page), 0u);
}

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kApp)) GTEST_SKIP() << "tarvisk-printer-app is not built";
    ASSERT_TRUE(fs::exists(kColourGuide)) << "ghostscript-doc is needed";
    ASSERT_TRUE(server_.Start()) << "the server did not answer";
    ASSERT_TRUE(server_.AddPrinter());
  }
  // Short: the sub-commands' socket lives in it, and socket paths are short.
  TempDir dir_{"app"};
  Server server_{dir_.path()};
};

TEST_F(AppTest, PhotoPngAndRasterPagesPrintByIpptoolAndSubmit) {
  const fs::path jpeg = dir_ / "photo.jpg", png = dir_ / "photo.png", pwg = dir_ / "text.pwg";
  ASSERT_TRUE(RenderImage("jpeg", kPhotoPage, 100, jpeg));
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 100, png));
  ASSERT_TRUE(Render(kColourGuide, pwg, "pwgraster", 300, 19, kFirstTextPage, kLastTextPage));

  const int pngJob = server_.Submit(png);
  ASSERT_GT(pngJob, 0);
  const JobState byIpptool = server_.PrintJobToEnd(jpeg);
  EXPECT_EQ(byIpptool.state, "completed") << byIpptool.message;
  EXPECT_EQ(byIpptool.impressions, 1);
  const JobState bySubmit = server_.Finished(pngJob);
  EXPECT_EQ(bySubmit.state, "completed") << bySubmit.message;
  EXPECT_EQ(bySubmit.impressions, 1);
  // A raster document is taken while the printer is idle.
  const JobState raster = server_.PrintJobToEnd(pwg);
  EXPECT_EQ(raster.state, "completed") << raster.message;
  EXPECT_EQ(raster.impressions, 2);

  const auto jpegPages = ReadPages(server_.Printed("photo.jpg"));
  const auto pngPages = ReadPages(server_.Printed("photo.png"));
  const auto pwgPages = ReadPages(server_.Printed("text.pwg"));
  ASSERT_EQ(jpegPages.size(), 1u);
  ASSERT_EQ(pngPages.size(), 1u);
  ASSERT_EQ(pwgPages.size(), 2u);
  ExpectLetterPage(jpegPages[0], "JPEG by ipptool");
  ExpectLetterPage(pngPages[0], "PNG by submit");
  for (size_t p = 0; p < pwgPages.size(); ++p) ExpectLetterPage(pwgPages[p], "PWG raster page " + std::to_string(p + 1));
  EXPECT_EQ(pwgPages[0].xRes, 300);  // the raster's own resolution
  // The same page as JPEG and as PNG: the same ink within the JPEG's loss.
  for (int c = 0; c < 4; ++c) {
    const double a = jpegPages[0].Coverage(c), b = pngPages[0].Coverage(c);
    EXPECT_NEAR(a, b, 0.1 * b + 0.002) << "sample " << c;
  }
  // The two raster pages are two different pages, not one printed twice.
  EXPECT_NE(pwgPages[0].levels, pwgPages[1].levels);
}

// Twenty jobs sent together while the printer is busy with a long one: each
// waits its turn and all print.  (A burst that reaches an idle printer can
// still start two jobs at once inside PAPPL 1.3.1; the burst is sent while
// one prints, the way a queue fills on a working printer.)
TEST_F(AppTest, TwentyJobsSentTogetherWhileOnePrintsAllPrintCompletely) {
  constexpr int kJobs = 20;
  const fs::path slow = dir_ / "slow.png";
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 100, slow));
  const int busy = server_.Submit(slow, "-o print-quality=5");
  ASSERT_GT(busy, 0);
  for (int i = 0; i < 250 && server_.Job(busy).state != "processing"; ++i) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(server_.Job(busy).state, "processing");
  const fs::path master = dir_ / "master.png";
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 50, master));
  std::string script;
  for (int i = 0; i < kJobs; ++i) {
    const fs::path copy = dir_ / ("load-" + std::to_string(i) + ".png");
    fs::copy_file(master, copy);
    script += server_.Env() + Quote(kApp) + " submit -d " + kPrinter + " -o print-quality=3 " + Quote(copy.string()) +
              " >> " + Quote((dir_ / "submitted").string()) + " 2>&1 &\n";
  }
  ASSERT_EQ(Shell(script + "wait"), 0);
  std::set<int> ids;
  std::istringstream submitted(Slurp(dir_ / "submitted"));
  for (std::string line; std::getline(submitted, line);)
    if (line.rfind(std::string(kPrinter) + "-", 0) == 0) ids.insert(std::atoi(line.c_str() + 4));
  ASSERT_EQ(ids.size(), size_t(kJobs)) << Slurp(dir_ / "submitted");
  EXPECT_EQ(server_.Finished(busy, 300s).state, "completed");
  for (int id : ids) {
    const JobState s = server_.Finished(id, 300s);
    EXPECT_EQ(s.state, "completed") << "job " << id << ": " << s.message;
  }
  // Each page is a World of its own: twenty copies of one document print the same bytes.
  const std::string first = Slurp(server_.Printed("load-0.png"));
  ASSERT_FALSE(first.empty());
  const auto pages = ReadPages(server_.Printed("load-0.png"));
  ASSERT_EQ(pages.size(), 1u);
  ExpectLetterPage(pages[0], "draft copy");
  EXPECT_EQ(pages[0].xRes, 300);  // draft prints at the lower resolution
  for (int i = 1; i < kJobs; ++i) EXPECT_TRUE(Slurp(server_.Printed("load-" + std::to_string(i) + ".png")) == first) << i;
}

TEST_F(AppTest, DamagedDocumentsAndBadAttributesEndTheirJobWithAReason) {
  const fs::path png = dir_ / "good.png";
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 50, png));
  const std::string bytes = Slurp(png);
  const fs::path jpeg = dir_ / "good.jpg";
  ASSERT_TRUE(RenderImage("jpeg", kPhotoPage, 50, jpeg));
  const std::string jpegBytes = Slurp(jpeg);
  struct Case {
    const char* name;
    std::string content;
    std::string options;
    const char* reason;  // part of the job-state-message
  };
  const std::vector<Case> cases = {
      {"truncated.png", bytes.substr(0, bytes.size() / 3), "", "PNG document"},
      {"garbage.png", "\x89PNG\r\n\x1a\n" + std::string(4000, '\x5a'), "", "PNG document"},
      {"header-only.png", bytes.substr(0, 33), "", "PNG document"},
      {"truncated.jpg", jpegBytes.substr(0, jpegBytes.size() / 3), "", "JPEG document"},
      {"garbage.jpg", "\xff\xd8\xff\xe0" + std::string(4000, '\x33'), "", "JPEG document"},
      {"bad-media.png", bytes, "-o media-type=no-such-paper", "media-type"},
      {"bad-intensity.png", bytes, "-o tarvisk-intensity=7", "tarvisk-intensity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    { std::ofstream(file, std::ios::binary) << c.content; }
    const int id = server_.Submit(file, c.options);
    if (id <= 0) continue;  // refused at submission: as good as an aborted job
    const JobState s = server_.Finished(id);
    EXPECT_EQ(s.state, "aborted");
    EXPECT_NE(s.message.find(c.reason), std::string::npos) << s.message;
    EXPECT_TRUE(server_.Alive());
  }
  // Requests the printer must refuse outright.
  const std::string refused = Output("ipptool -I -t -f " + Quote(png.string()) + " " + Quote(server_.Uri()) + " " +
                                     Quote(kSourceDir + "/tests/app/bad-requests.test") + " 2>&1");
  EXPECT_EQ(refused.find("[FAIL]"), std::string::npos) << refused;
  // The server keeps serving: a good job still prints.
  const int good = server_.Submit(png);
  ASSERT_GT(good, 0);
  EXPECT_EQ(server_.Finished(good).state, "completed");
  EXPECT_EQ(ReadPages(server_.Printed("good.png")).size(), 1u);
}

TEST_F(AppTest, StoppedDuringAJobAndStartedAgainKeepsItsPrinters) {
  const fs::path png = dir_ / "page.png";
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 100, png));
  const int busy = server_.Submit(png, "-o print-quality=5");
  ASSERT_GT(busy, 0);
  for (int i = 0; i < 100 && server_.Job(busy).state != "processing"; ++i) std::this_thread::sleep_for(20ms);
  server_.Kill();
  ASSERT_TRUE(server_.Start());
  EXPECT_NE(server_.Read("printers").find(kPrinter), std::string::npos);
  // And it prints again.
  const fs::path again = dir_ / "again.png";
  fs::copy_file(png, again);
  const int id = server_.Submit(again);
  ASSERT_GT(id, 0);
  EXPECT_EQ(server_.Finished(id).state, "completed");
  EXPECT_EQ(ReadPages(server_.Printed("again.png")).size(), 1u);
  // Stopped the ordinary way, it keeps them too.
  server_.Stop();
  ASSERT_TRUE(server_.Start());
  EXPECT_NE(server_.Read("printers").find(kPrinter), std::string::npos);
  // Nothing was written outside the state directory and the printer's device.
  for (const auto& entry : fs::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "state" || name == "out" || name == "server.log" || name.find(".png") != std::string::npos ||
                name.rfind("tarvisk-printer-app", 0) == 0)
        << name;
  }
}

TEST_F(AppTest, WebPagesListThePrinterItsJobsSettingsAndPreview) {
  const fs::path png = dir_ / "web-page.png";
  ASSERT_TRUE(RenderImage("png16m", kPhotoPage, 50, png));
  const int id = server_.Submit(png);
  ASSERT_GT(id, 0);
  ASSERT_EQ(server_.Finished(id).state, "completed");
  auto get = [&](const std::string& path, const fs::path& out) {
    return Shell("python3 -c 'import sys, urllib.request; open(sys.argv[2], \"wb\").write(urllib.request.urlopen(sys.argv[1]).read())' " +
                 Quote(server_.Http(path)) + " " + Quote(out.string())) == 0;
  };
  ASSERT_TRUE(get("/", dir_ / "home.html"));
  EXPECT_NE(Slurp(dir_ / "home.html").find(kPrinter), std::string::npos);
  ASSERT_TRUE(get(std::string("/") + kPrinter + "/jobs", dir_ / "jobs.html"));
  EXPECT_NE(Slurp(dir_ / "jobs.html").find("web-page.png"), std::string::npos);
  ASSERT_TRUE(get(std::string("/") + kPrinter + "/tarvisk", dir_ / "settings.html"));
  const std::string settings = Slurp(dir_ / "settings.html");
  EXPECT_NE(settings.find("Tarvisk Ivrel"), std::string::npos);
  EXPECT_NE(settings.find("prints"), std::string::npos);
  EXPECT_NE(settings.find("refused"), std::string::npos);
  ASSERT_TRUE(get(std::string("/") + kPrinter + "/preview.png", dir_ / "preview.png"));
  EXPECT_EQ(Slurp(dir_ / "preview.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
