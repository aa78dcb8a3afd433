// Readable names for the codes of a configuration, and their parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cli {

struct NamedCode {
  int32_t code;
  const char* name;  // "" when the code has no name
  int row;           // selection-table row (products) or column (media); -1 refused
};

extern const NamedCode kProducts[24];  // codes 0..22 (and a terminator)
extern const NamedCode kMedia[20];     // codes 0..18 (and a terminator)

std::string ProductName(int32_t code);  // "Two PC Jostrel", or "product 19"
std::string MediaName(int32_t code);
const char* QualityName(int32_t code);
const char* HalftoningName(int32_t code);
const char* InputFormatName(int32_t code);
const char* DyeKindName(int32_t kind);

// Parse a code given as a number or a name (case-insensitive).  On failure
// returns nothing and writes a message naming the option and the choices.
std::optional<int32_t> ParseProduct(const std::string& text, std::string& error);
std::optional<int32_t> ParseMedia(const std::string& text, std::string& error);
std::optional<int32_t> ParseQuality(const std::string& text, std::string& error);
std::optional<int32_t> ParseHalftoning(const std::string& text, std::string& error);
std::optional<int32_t> ParseInputFormat(const std::string& text, std::string& error);
std::optional<int32_t> ParseStep(const std::string& option, const std::string& text, std::string& error);
std::optional<long> ParseInteger(const std::string& option, const std::string& text, long low, long high,
                                 std::string& error);
// The same for a positional argument, named as the synopsis names it (WIDTH).
std::optional<long> ParseArgument(const std::string& name, const std::string& text, long low, long high,
                                  std::string& error);
// "1 dye", "4 dyes".
std::string Count(size_t n, const char* singular, const char* plural);

}  // namespace cli
