/*
 * Turns a command's argument list into a configuration record, run settings and a list of dye
 * descriptors. ParseOptions walks the arguments once and offers each to three parsers in turn, for
 * the configuration, the dyes and the run; what none of them knows is an error if it looks like an
 * option and positional otherwise. Dye options are only collected in a DyePlan, because their
 * defaults depend on product, media and quality, which may come later on the line. After the walk
 * PlanDyes settles them from the library's selection table, read by ReadSelection, and from the
 * level counts of its tone tables.
 */
#include "setup.h"

#include <cstdlib>
#include <optional>

#include "names.h"
#include "tarvisk.h"

namespace cli {

namespace {

// Splits at the first x or X: 600x300 gives x 600 and y 300, while a plain 600 stands for both
// axes. The outputs are written only after both halves have parsed, so a failure leaves the
// caller's values alone. The upper limit of 65535 makes the casts to uint16_t lossless.
bool ParseResolution(const std::string& option, const std::string& text, uint16_t& x, uint16_t& y, std::string& error) {
  const size_t sep = text.find_first_of("xX");
  std::string a = sep == std::string::npos ? text : text.substr(0, sep);
  std::string b = sep == std::string::npos ? text : text.substr(sep + 1);
  auto vx = ParseInteger(option, a, 1, 65535, error);
  if (!vx) return false;
  auto vy = ParseInteger(option, b, 1, 65535, error);
  if (!vy) return false;
  x = uint16_t(*vx);
  y = uint16_t(*vy);
  return true;
}

constexpr uint16_t kSelectionTable = 900;

// What the dye options asked for, held until every argument has been read. An empty set and zero
// levels or resolutions mean not given. The calibration needs its own flag because -1 is also a
// value the user may pass.
struct DyePlan {
  std::string set = "";            // k, kcmy, six
  int kLevels = 0, cLevels = 0;    // 0: default
  uint16_t kx = 0, ky = 0, cx = 0, cy = 0;
  int calibration = -1;
  bool calibrationGiven = false;
};

}  // namespace

// Every field stays -1 when a code is out of range or has no row or column, when the table cannot
// be had, or when its record is empty. PlanDyes tests method for this.
Selection ReadSelection(int product, int media, int quality) {
  Selection s;
  // Indexed by product and media code, with -1 for a code that has no record. Codes may share one:
  // products 9 and 13 both use row 5.
  static const int kRows[23] = {-1, -1, -1, -1, -1, -1, -1, 0, 3, 5, 1, 4, 2, 5, -1, -1, -1, 6, 7, 6, 8, 9, 10};
  static const int kColumns[19] = {0, -1, 1, 6, 2, 6, 2, 5, 4, 7, 1, 3, 3, 4, 5, 1, 1, 3, 1};
  if (product < 0 || product > 22 || media < 0 || media > 18 || quality < 0 || quality > 3) return s;
  // The table has three depths per row, so quality 3 shares the record of quality 2.
  const int row = kRows[product], column = kColumns[media], depth = quality > 2 ? 2 : quality;
  if (row < 0 || column < 0) return s;
  NxTableDescription table{};
  if (NxDescribeTable(kSelectionTable, 0, &table) != 0) return s;
  // A record is 9 bytes, 8 columns make a depth of 72 bytes and 3 depths a row of 216. Product 8,
  // media 0, quality 1 is row 3, column 0, depth 1, so its record starts at 3 * 216 + 72 = 720.
  const uint8_t* r = table.bytes + row * 216 + depth * 72 + column * 9;
  // A zero first byte marks an unsupported combination. Otherwise most bytes are offsets from the
  // base identifier of a table family: a first byte of 5 means colour table 205.
  if (r[0] != 0) {
    s.colorTable = 200 + r[0];
    s.grayCurve = 650 + r[1];
    s.blackPlane = r[3];
    s.method = r[4];
    s.blackTones = 700 + r[5];
    s.colorTones = 700 + r[6];
    s.fourthTones = r[8] ? 700 + r[8] : s.colorTones;
  }
  return s;
}

int LevelsForToneTable(int table) {
  // The library's own rule: the level count the table is made for, when its
  // diffusion kernels print that count.  Otherwise two levels, for which the
  // library gives the planes its two-level table.
  NxTableDescription description{};
  // A zero level count becomes 2, so callers never have to handle a dye without levels.
  NxDescribeTable(static_cast<uint16_t>(table), 0, &description);
  return description.toneLevels ? description.toneLevels : 2;
}

namespace {

// The arguments of a command, one at a time; an option's value is the
// argument after it.
class Arguments {
 public:
  // Keeps references only, so the argument list and the error string must outlive this object.
  Arguments(const std::vector<std::string>& args, std::string& error) : args_(args), error_(error) {}
  bool More() const { return i_ < args_.size(); }
  const std::string& Current() const { return args_[i_]; }
  void Advance() { ++i_; }
  // Moves onto the value, so the loop's Advance then steps past it and it is not taken for an
  // option. The next argument is accepted whatever it looks like, which lets --dye-calibration -1
  // work. At the end of the list the position stays put and error is set.
  bool Value(std::string& out) {
    if (i_ + 1 >= args_.size()) {
      error_ = args_[i_] + " needs a value";
      return false;
    }
    out = args_[++i_];
    return true;
  }

 private:
  const std::vector<std::string>& args_;
  std::string& error_;
  size_t i_ = 0;
};

// NotThis hands the argument on to the next parser, Done means it was consumed along with its
// value, and Failed ends the parse.
enum class Parsed { NotThis, Done, Failed };

Parsed Result(bool ok) { return ok ? Parsed::Done : Parsed::Failed; }

// Options that set a configuration field by name or code.
struct NamedOption {
  const char* option;
  std::optional<int32_t> (*parse)(const std::string& text, std::string& error);
  // The member pointer lets one loop serve the whole table, so another option of this sort needs
  // only a new row.
  int32_t Configuration::*field;
};
constexpr NamedOption kNamedOptions[] = {
    {"--product", ParseProduct, &Configuration::productType},
    {"--media", ParseMedia, &Configuration::mediaType},
    {"--quality", ParseQuality, &Configuration::printQuality},
    {"--halftoning", ParseHalftoning, &Configuration::halftoning},
};
// The colour adjustments, steps -2 .. 2.
struct StepOption {
  const char* option;
  int32_t Configuration::*field;
};
constexpr StepOption kStepOptions[] = {
    {"--intensity", &Configuration::intensity}, {"--color-temperature", &Configuration::colorTemperature},
    {"--tone", &Configuration::tone},           {"--saturation", &Configuration::saturation},
    {"--gain", &Configuration::gainStep},
};

// Options of the configuration record.
Parsed ParseConfigurationOption(const std::string& a, Arguments& in, Options& options, std::string& error) {
  Configuration& c = options.setup.config;
  std::string v;
  for (const NamedOption& named : kNamedOptions) {
    if (a != named.option) continue;
    if (!in.Value(v)) return Parsed::Failed;
    auto code = named.parse(v, error);
    if (!code) return Parsed::Failed;
    c.*named.field = *code;
    return Parsed::Done;
  }
  for (const StepOption& step : kStepOptions) {
    if (a != step.option) continue;
    if (!in.Value(v)) return Parsed::Failed;
    auto s = ParseStep(a.substr(2), v, error);
    if (!s) return Parsed::Failed;
    c.*step.field = *s;
    return Parsed::Done;
  }
  if (a == "--gray") {
    c.grayscale = 1;
  } else if (a == "--force-gray-plain") {
    c.forceGrayPlain = 1;
  } else if (a == "--input-resolution") {
    if (!in.Value(v)) return Parsed::Failed;
    if (!ParseResolution("input-resolution", v, c.inputXRes, c.inputYRes, error)) return Parsed::Failed;
    // Recorded separately because an explicit 300x300 leaves the same numbers as the default.
    options.inputResolutionGiven = true;
  } else if (a == "--input-format") {
    if (!in.Value(v)) return Parsed::Failed;
    auto f = ParseInputFormat(v, error);
    if (!f) return Parsed::Failed;
    c.inputFormat = *f;
    options.inputFormatGiven = true;
  } else {
    return Parsed::NotThis;
  }
  return Parsed::Done;
}

// Options of the dye set.
Parsed ParseDyeOption(const std::string& a, Arguments& in, DyePlan& plan, std::string& error) {
  std::string v;
  if (a == "--dyes") {
    if (!in.Value(plan.set)) return Parsed::Failed;
    if (plan.set != "k" && plan.set != "kcmy" && plan.set != "six") {
      error = "--dyes: unknown dye set '" + plan.set + "' (choose k, kcmy or six)";
      return Parsed::Failed;
    }
  } else if (a == "--levels" || a == "--k-levels" || a == "--c-levels") {
    if (!in.Value(v)) return Parsed::Failed;
    auto l = ParseInteger(a.substr(2), v, 2, 8, error);
    if (!l) return Parsed::Failed;
    // Plain --levels passes both tests and so sets black and colour. Later options win: --levels 4
    // --k-levels 2 leaves 2 and 4, the reverse order 4 and 4.
    if (a != "--c-levels") plan.kLevels = int(*l);
    if (a != "--k-levels") plan.cLevels = int(*l);
  } else if (a == "--resolution" || a == "--k-resolution" || a == "--c-resolution") {
    if (!in.Value(v)) return Parsed::Failed;
    uint16_t x, y;
    if (!ParseResolution(a.substr(2), v, x, y, error)) return Parsed::Failed;
    if (a != "--c-resolution") plan.kx = x, plan.ky = y;
    if (a != "--k-resolution") plan.cx = x, plan.cy = y;
  } else if (a == "--dye-calibration") {
    if (!in.Value(v)) return Parsed::Failed;
    auto cal = ParseInteger("dye-calibration", v, -2, 1000000, error);
    if (!cal) return Parsed::Failed;
    plan.calibration = int(*cal);
    plan.calibrationGiven = true;
  } else {
    return Parsed::NotThis;
  }
  return Parsed::Done;
}

// Options of the run: output, bands, callbacks' answers, page fit, progress.
Parsed ParseRunOption(const std::string& a, Arguments& in, Options& options, std::string& error) {
  std::string v;
  if (a == "-o" || a == "--output") {
    return Result(in.Value(options.output));
  } else if (a == "--band-height") {
    if (!in.Value(v)) return Parsed::Failed;
    auto b = ParseInteger("band-height", v, 1, 65535, error);
    if (!b) return Parsed::Failed;
    options.setup.bandHeight = int(*b);
  } else if (a == "--release") {
    options.setup.release = true;
  } else if (a == "--no-skip") {
    options.setup.skipWhite = false;
  } else if (a == "--fit") {
    if (!in.Value(options.fit)) return Parsed::Failed;
    if (options.fit == "none") {
      // Stored as the empty string, so none also undoes an earlier --fit.
      options.fit.clear();
    } else if (options.fit != "letter" && options.fit != "a4") {
      error = "--fit: unknown page '" + options.fit + "' (choose letter, a4 or none)";
      return Parsed::Failed;
    }
  } else if (a == "--quiet" || a == "-q") {
    options.quiet = true;
  } else {
    return Parsed::NotThis;
  }
  return Parsed::Done;
}

// The dye descriptors of the plan, with defaults that suit the product's
// selection record.
void PlanDyes(const Configuration& c, DyePlan plan, std::vector<DyeDescriptor>& dyes) {
  // The plan is passed by value, so the default set can be filled in here; the tests below need a
  // definite name.
  if (plan.set.empty()) plan.set = c.productType == 12 ? "six" : "kcmy";
  const Selection sel = ReadSelection(c.productType, c.mediaType, c.printQuality);
  // One combination has a mixed default: two-level black at 600 and four-level colour at 300.
  // Levels and resolutions given by the user still win.
  const bool split = c.productType == 20 && c.printQuality == 1 && c.mediaType == 0 && plan.set == "kcmy" &&
                     c.halftoning != 2;
  const bool twoLevelsOnly = c.productType == 7 || c.productType == 10 || c.productType == 12;
  int kLevels = plan.kLevels, cLevels = plan.cLevels;
  // The user's count comes first, then the split, then 2 for two-level products or a missing
  // record, and last the tone table's count. Testing method keeps an identifier of -1 away from
  // LevelsForToneTable, whose cast would turn it into 65535.
  if (!kLevels) kLevels = split ? 2 : (twoLevelsOnly || sel.method < 0) ? 2 : LevelsForToneTable(sel.blackTones);
  if (!cLevels) cLevels = split ? 4 : (twoLevelsOnly || sel.method < 0) ? 2 : LevelsForToneTable(sel.colorTones);
  // Six dyes default to two levels whatever the tone tables say.
  if (plan.set == "six") kLevels = plan.kLevels ? kLevels : 2, cLevels = plan.cLevels ? cLevels : 2;
  const uint16_t base = 600;
  uint16_t kx = plan.kx ? plan.kx : base, ky = plan.ky ? plan.ky : base;
  uint16_t cx = plan.cx ? plan.cx : (split ? 300 : base), cy = plan.cy ? plan.cy : (split ? 300 : base);
  if (plan.set == "six" && !plan.kx) kx = cx = 600, ky = cy = 300;
  auto dye = [&](int32_t kind, int levels, uint16_t x, uint16_t y) {
    DyeDescriptor d{};
    d.kind = kind;
    d.levels = uint16_t(levels);
    d.xRes = x;
    d.yRes = y;
    // Kinds below 2 get -1 even when a calibration was given.
    d.dyeCalibration = (kind >= 2 && plan.calibrationGiven) ? plan.calibration : -1;
    return d;
  };
  dyes.clear();
  // Black is the first dye in every set and yellow the last of the coloured ones, after the two
  // low dyes if present.
  dyes.push_back(dye(NX_DYE_K_HIGH, kLevels, kx, ky));
  if (plan.set != "k") {
    dyes.push_back(dye(NX_DYE_C_HIGH, cLevels, cx, cy));
    dyes.push_back(dye(NX_DYE_M_HIGH, cLevels, cx, cy));
    if (plan.set == "six") {
      dyes.push_back(dye(NX_DYE_C_LOW, cLevels, cx, cy));
      dyes.push_back(dye(NX_DYE_M_LOW, cLevels, cx, cy));
    }
    dyes.push_back(dye(NX_DYE_Y_HIGH, cLevels, cx, cy));
  }
}

}  // namespace

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  Configuration& c = options.setup.config;
  // The configuration is reset here and the dye list is rebuilt at the end. The other fields keep
  // what the caller put there unless an option sets them, and positional arguments are appended.
  c = Configuration{};
  c.productType = 8;
  c.mediaType = 0;
  c.printQuality = 1;
  c.inputFormat = NX_INPUT_RGB24;
  c.inputXRes = c.inputYRes = 300;
  DyePlan plan;
  for (Arguments in(args, error); in.More(); in.Advance()) {
    // Refers to the option's own string, so it still names the option after Value has moved on.
    const std::string& a = in.Current();
    Parsed parsed = ParseConfigurationOption(a, in, options, error);
    if (parsed == Parsed::NotThis) parsed = ParseDyeOption(a, in, plan, error);
    if (parsed == Parsed::NotThis) parsed = ParseRunOption(a, in, options, error);
    if (parsed == Parsed::Failed) return false;
    if (parsed == Parsed::Done) continue;
    // A lone dash and an empty argument count as positional.
    if (a.size() > 1 && a[0] == '-') {
      error = "unknown option " + a + " (see --help)";
      return false;
    }
    options.positional.push_back(a);
  }
  // Has to follow the loop: a --product 12 placed after --k-levels still selects the six-dye set.
  PlanDyes(c, plan, options.setup.dyes);
  return true;
}

}  // namespace cli
