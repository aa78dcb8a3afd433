// A readable description of one of the library's data tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

bool DescribeTable(uint16_t id, const std::vector<std::string>& args, std::string& text, std::string& error);

}  // namespace cli
