#include "kit/host/canvas/font_map.h"

#include <cctype>

namespace kyt::kit::host {
namespace {

constexpr const char* kCjkFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif";

bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return i == a.size() && b[i] == '\0';
}

}  // namespace

std::string HostFontFamilies(const std::string& windowsFace) {
    static constexpr const char* kStandIns[] = {"微软雅黑", "Microsoft YaHei", "宋体",
                                                "SimSun",   "新宋体",          "NSimSun"};
    if (windowsFace.empty()) {
        return kCjkFamilies;
    }
    for (const char* face : kStandIns) {
        if (SameIgnoringAsciiCase(windowsFace, face)) {
            return kCjkFamilies;
        }
    }
    // A comma would split the name into two families.
    if (windowsFace.find(',') != std::string::npos) {
        return kCjkFamilies;
    }
    return windowsFace + "," + kCjkFamilies;
}

}  // namespace kyt::kit::host
