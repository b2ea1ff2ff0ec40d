#include "tools/scenario/scenario_args.h"

#include <algorithm>

#include "tools/scenario/scenario_hex.h"

namespace kyt::tool::scenario {

bool CollectArgs(const Line& line, std::initializer_list<std::string_view> allowed,
                 size_t maxPositional, LineArgs& args, std::string& error) {
    args = LineArgs{};
    for (const Word& word : line.words) {
        if (!word.keyed) {
            args.positional.push_back(word.value);
            continue;
        }
        if (std::find(allowed.begin(), allowed.end(), word.key) == allowed.end()) {
            if (maxPositional == 0) {
                error = "unknown key '" + word.key + "'";
                return false;
            }
            args.positional.push_back(word.Text());  // a positional text holding '='
            continue;
        }
        if (!args.keyed.emplace(word.key, word.value).second) {
            error = "key '" + word.key + "' given twice";
            return false;
        }
    }
    if (args.positional.size() > maxPositional) {
        error = "unexpected word '" + args.positional[maxPositional] + "'";
        return false;
    }
    return true;
}

bool RequireKeys(const LineArgs& args, std::initializer_list<std::string_view> required,
                 std::string& error) {
    for (std::string_view key : required) {
        if (!args.Has(key)) {
            error = "missing " + std::string(key) + "=";
            return false;
        }
    }
    return true;
}

bool ParseDecimal(std::string_view text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const auto digit = static_cast<uint64_t>(c - '0');
        if (digit > max || result > (max - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

bool ParseHex32(std::string_view text, uint32_t& value) {
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' ||
        (text[1] != 'x' && text[1] != 'X')) {
        return false;
    }
    uint32_t result = 0;
    for (char c : text.substr(2)) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return false;
        result = (result << 4) | static_cast<uint32_t>(digit);
    }
    value = result;
    return true;
}

bool ReadDecimal(const LineArgs& args, std::string_view key, uint64_t max, uint64_t& value,
                 std::string& error) {
    const std::string& text = args.Get(key);
    if (ParseDecimal(text, max, value))
        return true;
    error =
        std::string(key) + "=" + text + " is not a decimal number from 0 to " + std::to_string(max);
    return false;
}

}  // namespace kyt::tool::scenario
