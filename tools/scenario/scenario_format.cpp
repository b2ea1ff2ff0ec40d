#include "tools/scenario/scenario_format.h"

#include <cstdio>
#include <string_view>

#include "tools/scenario/scenario_text.h"

namespace kyt::tool::scenario {

std::string StatusText(uint32_t status) {
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%08X", status);
    return text;
}

std::vector<std::string> RecordLines(const uint8_t* reply, size_t length) {
    static constexpr std::string_view kEnd = "{#}";
    std::vector<std::string> lines;
    if (length == 0)
        return lines;
    std::string_view rest(reinterpret_cast<const char*>(reply), length);
    while (!rest.empty()) {
        const size_t end = rest.find(kEnd);
        const size_t take = end == std::string_view::npos ? rest.size() : end + kEnd.size();
        lines.push_back(AnsiToUtf8(rest.substr(0, take)));
        rest.remove_prefix(take);
    }
    return lines;
}

}  // namespace kyt::tool::scenario
