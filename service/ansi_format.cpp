#include "service/ansi_format.h"

#include "common/text.h"

namespace kyt {

std::string AnsiPattern(std::u16string_view pattern) {
    return WideToAnsi(pattern);
}

// Code page 936 trail bytes are 0x40 and above, so a '%' byte is always a real '%'.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::string out;
    auto next = args.begin();
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                                 (pattern[i + 1] == 'd' || pattern[i + 1] == 's');
        if (placeholder && next != args.end()) {
            out.append(*next++);
            ++i;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

}  // namespace kyt
