// Wide <-> 8-bit conversions. Code pages go through the OS seam; UTF-8 is plain
// code so that both builds convert it identically.
#include "common/text.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

namespace kyt {

// Both conversions take the text up to its first zero, as the C strings of Windows do.
std::string WideToAnsi(std::u16string_view text) {
    text = text.substr(0, text.find(u'\0'));
    std::string out;
    if (!os::Text().FromWide(os::kCodePage936, text, out)) {
        out.clear();
    }
    return out;
}

std::u16string AnsiToWide(std::string_view text) {
    text = text.substr(0, text.find('\0'));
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
