/*
 * Translates between the numeric codes used in a configuration and the words users type or read.
 * Two tables hold the product and media names with their selection row or column; the remaining
 * code sets live in switches and short arrays. Going from code to name, an unlisted code yields a
 * placeholder instead of failing. Going from text to code, the parsers accept a name in either
 * letter case or a plain number, and report failure by an empty optional with the message in
 * error.
 */
#include "names.h"

#include <algorithm>
#include <cctype>

namespace cli {

// An entry's position must equal its code, because ProductName indexes the table directly, while
// ParseNamed and the info command walk it up to the null name. An empty name marks a code that has
// no name, and a negative row one that is listed as not supported.
const NamedCode kProducts[24] = {
    {0, "Mono RZ", -1},       {1, "Mono Lorvane", -1}, {2, "Color Lorvane", -1}, {3, "One Pen RZ", -1},
    {4, "Two Pen RZ", -1},    {5, "Kelm", -1},         {6, "One PC Jostrel", -1}, {7, "Two PC Jostrel", 0},
    {8, "Ivrel", 3},          {9, "Halvik", 5},        {10, "Fennick", 1},       {11, "Eskel", 4},
    {12, "Dovrin", 2},        {13, "Gorvath", 5},      {14, "", -1},             {15, "", -1},
    {16, "Cadmor", -1},       {17, "Cadmor Plus", 6},  {18, "Bresk", 7},         {19, "", 6},
    {20, "", 8},              {21, "Arvel", 9},        {22, "Arvel", 10},        {-1, nullptr, -1}};

// Follows the same layout as kProducts, with the third value being a selection column. Several
// codes may share a column: 2, 10, 15, 16 and 18 all use column 1.
const NamedCode kMedia[20] = {
    {0, "Plain", 0},       {1, "Old Special", -1}, {2, "Wendal", 1},       {3, "Transparency", 6},
    {4, "Glossy", 2},      {5, "Vessin", 6},       {6, "Ulmett", 2},       {7, "Tolvar", 5},
    {8, "Kodak Media", 4}, {9, "Sarn Media", 7},   {10, "Ravik Media", 1}, {11, "Quelt Media", 3},
    {12, "", 3},           {13, "", 4},            {14, "", 5},            {15, "", 1},
    {16, "", 1},           {17, "", 3},            {18, "", 1},            {-1, nullptr, -1}};

namespace {
std::string Lower(std::string s) {
  // Going through unsigned char matters: tolower is undefined for negative values other than EOF,
  // which a plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool IsInteger(const std::string& text) {
  // The limit of ten characters includes a sign and bounds what std::stol receives later.
  if (text.empty() || text.size() > 10) return false;
  size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  // A lone sign has no digits and is not a number.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

struct Choice {
  const char* name;
  int32_t code;
};

// The names in choices must be lower case, since only the typed text is lowered before comparing.
// count must match the array length, as there is no end marker.
std::optional<int32_t> ParseChoice(const char* option, const std::string& text, const Choice* choices, size_t count,
                                   std::string& error) {
  // A number is returned without being looked up in choices, so a caller that accepts only certain
  // codes has to check it afterwards.
  if (IsInteger(text)) return static_cast<int32_t>(std::stol(text));
  const std::string key = Lower(text);
  std::string names;
  for (size_t i = 0; i < count; ++i) {
    if (key == choices[i].name) return choices[i].code;
    names += (i ? ", " : "") + std::string(choices[i].name);
  }
  error = std::string("--") + option + ": unknown value '" + text + "' (choose " + names + ", or a code)";
  return std::nullopt;
}

std::optional<int32_t> ParseNamed(const char* option, const std::string& text, const NamedCode* table,
                                  std::string& error) {
  if (IsInteger(text)) return static_cast<int32_t>(std::stol(text));
  const std::string key = Lower(text);
  // The scan continues after a match so that a shared name is noticed: "arvel" finds 21, then 22,
  // and is refused with a request for the code.
  std::optional<int32_t> found;
  std::string matches;
  for (const NamedCode* c = table; c->name; ++c) {
    // Skipping unnamed entries keeps an empty text from matching them.
    if (*c->name && Lower(c->name) == key) {
      if (found) {
        error = std::string("--") + option + ": '" + text + "' names codes " + std::to_string(*found) + " and " +
                std::to_string(c->code) + "; give the code";
        return std::nullopt;
      }
      found = c->code;
    }
  }
  if (!found) {
    error = std::string("--") + option + ": unknown " + option + " '" + text + "' (see 'tarvisk info')";
  }
  return found;
}
}  // namespace

std::string ProductName(int32_t code) {
  // The upper bound leaves out the end marker, whose null name must not be dereferenced. Code 14
  // is in range but unnamed, so it gives "product 14".
  if (code >= 0 && code <= 22 && *kProducts[code].name) return kProducts[code].name;
  return "product " + std::to_string(code);
}

std::string MediaName(int32_t code) {
  if (code >= 0 && code <= 18 && *kMedia[code].name) return kMedia[code].name;
  return "media " + std::to_string(code);
}

const char* QualityName(int32_t code) {
  switch (code) {
    case 0: return "Best";
    case 1: return "Normal";
    case 2: case 3: return "Draft";
    default: return "unknown";
  }
}

const char* HalftoningName(int32_t code) {
  switch (code) {
    case 0: return "Auto";
    case 1: return "Scatter";
    case 2: return "Pattern";
    default: return "unknown";
  }
}

const char* InputFormatName(int32_t code) {
  switch (code) {
    case 0: return "planar";
    case 1: return "rgb32";
    case 2: return "index8";
    case 3: return "rgb24";
    case 4: return "bgr24";
    case 5: return "kcmy";
    default: return "unknown";
  }
}

const char* DyeKindName(int32_t kind) {
  static const char* const names[] = {"K High", "K Low", "C High", "C Low", "M High", "M Low", "Y High", "Y Low"};
  return kind >= 0 && kind < 8 ? names[kind] : "unknown";
}

std::optional<int32_t> ParseProduct(const std::string& text, std::string& error) {
  return ParseNamed("product", text, kProducts, error);
}

std::optional<int32_t> ParseMedia(const std::string& text, std::string& error) {
  return ParseNamed("media", text, kMedia, error);
}

std::optional<int32_t> ParseQuality(const std::string& text, std::string& error) {
  static const Choice choices[] = {{"best", 0}, {"normal", 1}, {"draft", 2}};
  return ParseChoice("quality", text, choices, 3, error);
}

std::optional<int32_t> ParseHalftoning(const std::string& text, std::string& error) {
  static const Choice choices[] = {{"auto", 0}, {"scatter", 1}, {"pattern", 2}};
  return ParseChoice("halftoning", text, choices, 3, error);
}

std::optional<int32_t> ParseInputFormat(const std::string& text, std::string& error) {
  static const Choice choices[] = {{"planar", 0}, {"index8", 2}, {"rgb24", 3}, {"kcmy", 5}};
  auto code = ParseChoice("input-format", text, choices, 4, error);
  // Numbers pass through ParseChoice unchecked, so "1" gets this far and is refused here, although
  // InputFormatName has a word for it.
  if (code && *code != 0 && *code != 2 && *code != 3 && *code != 5) {
    error = "--input-format: format " + std::to_string(*code) + " cannot be printed (planar, index8, rgb24, kcmy)";
    return std::nullopt;
  }
  return code;
}

std::optional<int32_t> ParseStep(const std::string& option, const std::string& text, std::string& error) {
  auto v = ParseInteger(option, text, -2, 2, error);
  if (!v) return std::nullopt;
  return static_cast<int32_t>(*v);
}

namespace {

// label names what was given: "--tone" for an option, "WIDTH" for an argument.
std::optional<long> ParseRange(const std::string& label, const std::string& text, long low, long high,
                               std::string& error) {
  // Testing the form first means std::stol is given only an optional sign and digits. Both limits
  // are inclusive: 70000 for WIDTH with 0 to 65535 gives "WIDTH: 70000 is outside 0..65535".
  if (!IsInteger(text)) {
    error = label + ": '" + text + "' is not a number";
    return std::nullopt;
  }
  const long v = std::stol(text);
  if (v < low || v > high) {
    error = label + ": " + text + " is outside " + std::to_string(low) + ".." + std::to_string(high);
    return std::nullopt;
  }
  return v;
}

}  // namespace

std::optional<long> ParseInteger(const std::string& option, const std::string& text, long low, long high,
                                 std::string& error) {
  // The option name comes without its dashes, which are added here for the message.
  return ParseRange("--" + option, text, low, high, error);
}

std::optional<long> ParseArgument(const std::string& name, const std::string& text, long low, long high,
                                  std::string& error) {
  return ParseRange(name, text, low, high, error);
}

std::string Count(size_t n, const char* singular, const char* plural) {
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

}  // namespace cli
