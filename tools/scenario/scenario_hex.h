// Hexadecimal byte texts of the scenario runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::tool::scenario {

// 0..15 for a hex digit in either case, -1 otherwise.
int HexDigitValue(char c);

// Appends the bytes of groups to bytes. Each group is an even number of hex
// digits in either case ("0C000000", "0c00"); fails naming the bad group.
bool ParseHexGroups(const std::vector<std::string>& groups, std::vector<uint8_t>& bytes,
                    std::string& error);

// Upper-case digits, two per byte, no spaces.
std::string FormatHex(const uint8_t* bytes, size_t length);

}  // namespace kyt::tool::scenario
