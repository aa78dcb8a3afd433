// The command line of each tarvisk command, read with getopt_long: long
// options as `--name value` or `--name=value`, short ones as `-o DIR`,
// options and arguments in any order, and `--` ending the options.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace cli {

struct KnownOption {
  const char* name;      // long name, without the dashes
  bool takesValue;
  char shortName = 0;    // 0: long form only
};

// What a command line holds, every option in its long form.
struct CommandLine {
  std::vector<std::string> options;     // "--name" and, after it, its value
  std::vector<std::string> positional;  // the arguments, in their order
  bool help = false;                    // --help or -h
  bool version = false;                 // --version
};

// Reads args (without the program and command names) against the command's
// options; --help, -h and --version are known to every command.  On a
// mistake returns false with a message naming the option as it was given.
bool ReadCommandLine(const std::vector<std::string>& args, const std::vector<KnownOption>& known, CommandLine& line,
                     std::string& error);

// The options of print (and, less --force, --pages and --report, of memory).
const std::vector<KnownOption>& PrintOptions();
const std::vector<KnownOption>& MemoryOptions();

// "tarvisk 0.5.0, library 0.5.0".
std::string VersionText();

}  // namespace cli
