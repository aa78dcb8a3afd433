// What a person reads and what a shell completes keep up with what the
// program takes: every option of print is in its --help text, in the
// manual page and in the bash completion, and both are installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "command_line.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  return text;
}

// "--k-levels" as roff writes it: every dash escaped.
std::string Roff(const std::string& option) {
  std::string out;
  for (char c : option) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// Whether text holds word whole: not as the start of a longer option.
bool HasWord(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const char next = at + word.size() < text.size() ? text[at + word.size()] : ' ';
    if (next == ' ' || next == '\n' || next == '"') return true;
  }
  return false;
}

TEST(CliDocs, EveryOptionIsInTheHelpTheManualAndTheCompletion) {
  const std::string source = TARVISK_SOURCE_DIR;
  const std::string manual = Read(source + "/docs/tarvisk.1");
  const std::string completion = Read(source + "/cli/completion/tarvisk");
  const std::string help = Output(std::string(TARVISK_BINARY_DIR) + "/cli/tarvisk print --help");
  ASSERT_FALSE(manual.empty() || completion.empty() || help.empty());
  for (const cli::KnownOption& known : cli::PrintOptions()) {
    const std::string option = "--" + std::string(known.name);
    SCOPED_TRACE(option);
    EXPECT_NE(help.find(option), std::string::npos) << "print --help";
    EXPECT_NE(manual.find(Roff(option)), std::string::npos) << "docs/tarvisk.1";
    EXPECT_TRUE(HasWord(completion, option)) << "the completion";
  }
  // The manual page reads as one to man's formatter, without warnings.
  if (std::system("command -v groff >/dev/null 2>&1") == 0) {
    EXPECT_EQ(Output("groff -man -Tutf8 -ww -z " + source + "/docs/tarvisk.1 2>&1"), "");
  }
}

// The completion, sourced into a plain bash, offers options and values.
TEST(CliDocs, BashCompletesOptionsAndValues) {
  const std::string script = std::string(TARVISK_SOURCE_DIR) + "/cli/completion/tarvisk";
  struct Case {
    std::string words;
    int current;
    std::string offers;
  } cases[] = {
      {"tarvisk pr", 1, "print"},
      {"tarvisk print --fi", 2, "--fit"},
      {"tarvisk print --fit ''", 3, "letter a4 none"},
      {"tarvisk print x --report ''", 4, "text json"},
      {"tarvisk print --qual", 2, "--quality"},
      {"tarvisk demo --", 2, "--out --force --help --version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string command = "bash -c 'source " + script + "; COMP_WORDS=(" + c.words + "); COMP_CWORD=" +
                                std::to_string(c.current) + "; _tarvisk; echo \"${COMPREPLY[*]}\"'";
    EXPECT_EQ(Output(command), c.offers + "\n");
  }
}

// cmake --install puts the manual page, with the program's version, and the
// completion where man and bash look for them.
TEST(CliDocs, InstalledBesideTheProgram) {
  char pattern[] = "/tmp/tarvisk-install-XXXXXX";
  const fs::path prefix = mkdtemp(pattern);
  const std::string log = Output("cmake --install " + std::string(TARVISK_BINARY_DIR) + " --prefix " + prefix.string() + " 2>&1");
  EXPECT_NE(Read(prefix / "share/man/man1/tarvisk.1").find("\"tarvisk " TARVISK_PROGRAM_VERSION "\""), std::string::npos)
      << "the manual page, of this version\n"
      << log;
  EXPECT_TRUE(fs::exists(prefix / "share/bash-completion/completions/tarvisk")) << log;
  EXPECT_TRUE(fs::exists(prefix / "bin/tarvisk")) << log;
  fs::remove_all(prefix);
}

}  // namespace
