/*
 * Sorts a command's words into options, spelled in their long form, and positional arguments, with
 * getopt_long doing the parsing. ReadCommandLine joins the command's table with help and version,
 * derives getopt's two option lists from the result, and leads each answer back to its entry by
 * index. MemoryOptions and PrintOptions supply such tables, the second extending a copy of the
 * first. getopt keeps its state in globals, so two command lines must not be read at the same
 * time.
 */
#include "command_line.h"

#include <getopt.h>

#include <algorithm>

#include "tarvisk.h"

namespace cli {

namespace {

// getopt_long returns kLongBase + i for the i-th option of the table.
constexpr int kLongBase = 256;
const std::vector<KnownOption> kEveryCommand = {{"help", false, 'h'}, {"version", false}};

// The option as the user wrote it, less any "=value".
std::string AsGiven(const char* arg) {
  // "--dyes=4" becomes "--dyes"; without a "=", find returns npos and substr keeps the whole word.
  const std::string text = arg ? arg : "";
  return text.substr(0, text.find('='));
}

}  // namespace

bool ReadCommandLine(const std::vector<std::string>& args, const std::vector<KnownOption>& commandOptions,
                     CommandLine& line, std::string& error) {
  // Clears what an earlier reading left. After a mistake, line may still hold the options read
  // before it.
  line = CommandLine{};
  std::vector<KnownOption> known = commandOptions;
  known.insert(known.end(), kEveryCommand.begin(), kEveryCommand.end());
  std::vector<option> longOptions;
  // A leading ':' makes a missing value its own answer; '-' would keep the
  // order of arguments and options, which getopt otherwise sorts apart.
  std::string shortOptions = ":";
  for (size_t i = 0; i < known.size(); ++i) {
    // Values from 256 up cannot collide with a short option, which getopt returns as its
    // character.
    longOptions.push_back({known[i].name, known[i].takesValue ? required_argument : no_argument, nullptr,
                           kLongBase + int(i)});
    // "output" adds "o:" because it takes a value, "quiet" just "q".
    if (known[i].shortName) shortOptions += std::string(1, known[i].shortName) + (known[i].takesValue ? ":" : "");
  }
  // getopt_long finds the end of the table by this all-zero entry.
  longOptions.push_back({nullptr, 0, nullptr, 0});

  // getopt starts at argv[1], so a program name goes in front. The pointers in argv refer to these
  // strings, which must not change or move until parsing is over.
  std::vector<std::string> storage = args;
  storage.insert(storage.begin(), "tarvisk");
  std::vector<char*> argv;
  for (std::string& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int argc = int(storage.size());

  optind = 0;  // start afresh: a command may read several command lines
  opterr = 0;  // the messages are ours
  while (true) {
    const int c = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == '?' || c == ':') {
      // An option short of its value can only be the last word; any other
      // mistake is the word getopt has just passed.
      const std::string given = AsGiven(c == ':' ? args.back().c_str() : argv[optind - 1]);
      if (c == ':') {
        error = given + " needs a value";
      } else if (optopt >= kLongBase) {
        // getopt puts the table value of a known long option into optopt when it was given a value
        // it does not take, as in --gray=1.
        error = "--" + std::string(known[optopt - kLongBase].name) + " takes no value";
      } else if (optopt) {
        // A smaller non-zero optopt is the unknown letter itself.
        error = "unknown option -" + std::string(1, char(optopt)) + " (see --help)";
      } else {
        // An unknown long option, or the beginning of several.
        const std::string stem = given.substr(given.find_first_not_of('-'));
        std::vector<std::string> candidates;
        // With the options of memory, "--re" begins both --resolution and --release, so the
        // message lists the two.
        for (const KnownOption& s : known)
          if (std::string(s.name).compare(0, stem.size(), stem) == 0) candidates.push_back("--" + std::string(s.name));
        if (candidates.size() > 1) {
          error = given + " is ambiguous (";
          for (size_t i = 0; i < candidates.size(); ++i) error += (i ? ", " : "") + candidates[i];
          error += ")";
        } else {
          error = "unknown option " + given + " (see --help)";
        }
      }
      return false;
    }
    // Long options give their index by subtraction, short ones by a search for the letter, so -h
    // and --help end at the same entry.
    const auto index = size_t(c >= kLongBase ? c - kLongBase : std::find_if(known.begin(), known.end(), [&](const KnownOption& s) {
                                                                     return s.shortName == c;
                                                                   }) - known.begin());
    const KnownOption& option = known[index];
    if (std::string(option.name) == "help") {
      line.help = true;
    } else if (std::string(option.name) == "version") {
      line.version = true;
    } else {
      // The name comes from the table, so "-o x" and "--out x" are both stored as "--output", "x".
      line.options.push_back("--" + std::string(option.name));
      if (option.takesValue) line.options.push_back(optarg);
    }
  }
  // getopt_long has moved the arguments behind the options by now, so all from optind on are
  // positional, including what followed "--".
  for (int i = optind; i < argc; ++i) line.positional.push_back(argv[i]);
  return true;
}

const std::vector<KnownOption>& MemoryOptions() {
  static const std::vector<KnownOption> known = {
      {"output", true, 'o'},      {"product", true},          {"media", true},
      {"quality", true},          {"halftoning", true},       {"intensity", true},
      {"color-temperature", true}, {"tone", true},             {"saturation", true},
      {"gain", true},             {"gray", false},            {"force-gray-plain", false},
      {"dyes", true},             {"levels", true},           {"k-levels", true},
      {"c-levels", true},         {"resolution", true},       {"k-resolution", true},
      {"c-resolution", true},     {"dye-calibration", true},  {"input-resolution", true},
      {"input-format", true},     {"band-height", true},      {"release", false},
      {"no-skip", false},         {"fit", true},              {"quiet", false, 'q'},
  };
  return known;
}

const std::vector<KnownOption>& PrintOptions() {
  // Built once, on the first call, and then shared by reference.
  static const std::vector<KnownOption> known = [] {
    std::vector<KnownOption> all = MemoryOptions();
    all.push_back({"force", false});
    all.push_back({"pages", true});
    all.push_back({"report", true});
    return all;
  }();
  return known;
}

std::string VersionText() {
  // Room for eleven characters and the closing zero.
  char library[12] = {0};
  NxVersion(library);
  return std::string("tarvisk ") + TARVISK_PROGRAM_VERSION + ", library " + library;
}

}  // namespace cli
