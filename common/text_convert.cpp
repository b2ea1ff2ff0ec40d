// Wide <-> 8-bit conversions. Code pages go through the OS seam; UTF-8 is plain
// code so that both builds convert it identically.
#include "common/text.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt {

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    if (!os::Text().FromWide(os::kCodePage936, text, out)) {
        out.clear();
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    os::TextCodec& codec = os::Text();
    if (!codec.ToWide(codec.AnsiCodePage(), text, out)) {
        out.clear();
    }
    return out;
}

std::u16string Utf8ToWide(std::string_view text) {
    return os::Utf8ToUtf16(text);
}

std::string WideToUtf8(std::u16string_view text) {
    return os::Utf16ToUtf8(text);
}

}  // namespace kyt
