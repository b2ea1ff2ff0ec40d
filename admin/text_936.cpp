#include "admin/text_936.h"

#include "common/text.h"
#include "platform/text_codec.h"

namespace kyt::admin {

std::string Utf8From936(std::string_view ansi) {
    std::u16string wide;
    os::Text().ToWide(os::kCodePage936, ansi, wide);
    return WideToUtf8(wide);
}

bool Utf8To936(std::string_view utf8, std::string& ansi) {
    const std::u16string wide = Utf8ToWide(utf8);
    ansi = WideToAnsi(wide);
    std::u16string back;
    os::Text().ToWide(os::kCodePage936, ansi, back);
    // The first comparison catches replaced characters, the second invalid UTF-8. ansi has been
    // overwritten even when this is false.
    return back == wide && WideToUtf8(wide) == utf8;
}

bool EndsInSeparator936(std::string_view ansi) {
    std::size_t last = 0;  // where the last character starts
    std::size_t i = 0;
    while (i < ansi.size()) {
        last = i;
        i += IsLeadByte936(ansi[i]) ? 2u : 1u;
    }
    return i == ansi.size() && !ansi.empty() && ansi[last] == '\\';
}

}  // namespace kyt::admin
