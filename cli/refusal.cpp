// A refused configuration in words: the library names the rule that refused
// it; the program adds the names people know the codes by.
#include <cstring>

#include "job.h"
#include "names.h"

namespace cli {

std::string ExplainRefusal(const Configuration& config) {
  NxRefusal why;
  std::memset(&why, 0, sizeof why);
  if (NxExplainConfiguration(&config, &why) == 0 || why.rule[0] == '\0') return "";
  std::string text = why.rule;
  // "product 8" and "media 4" read better with their names.
  auto name = [&](const std::string& word, int32_t code, const std::string& named) {
    const std::string token = word + " " + std::to_string(code);
    const size_t at = text.find(token);
    if (at != std::string::npos && named.rfind(word + " ", 0) != 0 && !named.empty())
      text.replace(at, token.size(), named + " (" + token + ")");
  };
  name("product", config.productType, ProductName(config.productType));
  name("media", config.mediaType, MediaName(config.mediaType));
  return text + " (" + why.field + " = " + std::to_string(why.value) + ")";
}

}  // namespace cli
