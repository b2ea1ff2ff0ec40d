#include "tools/scenario/scenario_text.h"

#include "common/text.h"
#include "platform/text_codec.h"

namespace kyt::tool::scenario {

std::string Utf8ToAnsi(std::string_view utf8) {
    return WideToAnsi(Utf8ToWide(utf8));
}

// The core's texts are code page 936 whatever the host machine's ANSI page is.
std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string wide;
    if (!os::Text().ToWide(os::kCodePage936, ansi, wide))
        wide.clear();
    return wide;
}

std::string AnsiToUtf8(std::string_view ansi) {
    return WideToUtf8(AnsiToUtf16(ansi));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return Utf8ToWide(utf8);
}

}  // namespace kyt::tool::scenario
