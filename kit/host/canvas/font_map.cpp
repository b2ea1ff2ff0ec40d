/*
 * Turns a skin's face name into a comma-separated family list, in order of preference. An empty
 * name, a listed Chinese face or a name with a comma gives the CJK list alone; another name goes
 * in front of it.
 */
#include "kit/host/canvas/font_map.h"

#include <string_view>

#include "platform/host/machine/ascii_case.h"

namespace kyt::kit::host {
namespace {

constexpr const char* kCjkFamilies = "WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif";

}  // namespace

std::string HostFontFamilies(const std::string& windowsFace) {
    static constexpr const char* kStandIns[] = {"微软雅黑", "Microsoft YaHei", "宋体",
                                                "SimSun",   "新宋体",          "NSimSun"};
    if (windowsFace.empty()) {
        return kCjkFamilies;
    }
    for (const char* face : kStandIns) {
        if (os::host::EqualsIgnoringAsciiCase(std::string_view(windowsFace),
                                              std::string_view(face))) {
            return kCjkFamilies;
        }
    }
    // A comma would split the name into two families.
    if (windowsFace.find(',') != std::string::npos) {
        return kCjkFamilies;
    }
    // "DejaVu Sans" becomes "DejaVu Sans,WenQuanYi Micro Hei,Noto Sans CJK SC,sans-serif".
    return windowsFace + "," + kCjkFamilies;
}

}  // namespace kyt::kit::host
