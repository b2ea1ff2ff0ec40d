/*
 * Converts scenario text between UTF-8, the ANSI code page and UTF-16, always by way of a wide
 * string.
 */
#include "tools/kyttool/scenario_text.h"

#include "common/text.h"

namespace kyt::tool::scenario {

std::string Utf8ToAnsi(std::string_view utf8) {
    return WideToAnsi(Utf8ToWide(utf8));
}

std::string AnsiToUtf8(std::string_view ansi) {
    return WideToUtf8(AnsiToWide(ansi));
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return Utf8ToWide(utf8);
}

}  // namespace kyt::tool::scenario
