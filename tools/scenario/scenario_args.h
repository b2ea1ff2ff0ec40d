// The arguments of one scenario line: keyed words by name, positional words in
// order, and the number forms the runner accepts.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/scenario/scenario_line.h"

namespace kyt::tool::scenario {

struct LineArgs {
    std::map<std::string, std::string, std::less<>> keyed;
    std::vector<std::string> positional;  // each as written (Word::Text)

    bool Has(std::string_view key) const { return keyed.find(key) != keyed.end(); }
    const std::string& Get(std::string_view key) const { return keyed.find(key)->second; }
};

// Sorts the words of line into args. Fails on a key outside allowed, a key given
// twice, or more positional words than maxPositional.
bool CollectArgs(const Line& line, std::initializer_list<std::string_view> allowed,
                 size_t maxPositional, LineArgs& args, std::string& error);

// Fails naming the first key of required that args lacks.
bool RequireKeys(const LineArgs& args, std::initializer_list<std::string_view> required,
                 std::string& error);

// Decimal digits only, no sign, value at most max.
bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& value);

// "0x" or "0X" then one to eight hex digits in either case.
bool ParseHex32(std::string_view text, uint32_t& value);

// Reads the decimal value of key into value (at most max); error names the key.
bool ReadDecimal(const LineArgs& args, std::string_view key, uint64_t max, uint64_t& value,
                 std::string& error);

}  // namespace kyt::tool::scenario
