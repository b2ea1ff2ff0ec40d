#include "tools/scenario/scenario_hex.h"

namespace kyt::tool::scenario {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace {

bool ParseGroup(std::string_view group, std::vector<uint8_t>& bytes) {
    if (group.empty() || group.size() % 2 != 0)
        return false;
    for (size_t i = 0; i < group.size(); i += 2) {
        const int high = HexDigitValue(group[i]);
        const int low = HexDigitValue(group[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

bool ParseHexGroups(const std::vector<std::string>& groups, std::vector<uint8_t>& bytes,
                    std::string& error) {
    for (const std::string& group : groups) {
        if (!ParseGroup(group, bytes)) {
            error = "'" + group + "' is not an even number of hex digits";
            return false;
        }
    }
    return true;
}

std::string FormatHex(const uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(length * 2);
    for (size_t i = 0; i < length; ++i) {
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace kyt::tool::scenario
