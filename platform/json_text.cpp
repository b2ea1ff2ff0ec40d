#include "platform/json_text.h"

#include "platform/utf8.h"

namespace kyt::os {
namespace {

// The short escape of a character, 0 when it has none.
char ShortEscape(char16_t c) {
    switch (c) {
        case u'"':
            return '"';
        case u'\\':
            return '\\';
        case u'\b':
            return 'b';
        case u'\f':
            return 'f';
        case u'\n':
            return 'n';
        case u'\r':
            return 'r';
        case u'\t':
            return 't';
        default:
            return 0;
    }
}

bool NeedsUnicodeEscape(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

void AppendJsonString(std::string& out, std::u16string_view text) {
    static const char kHex[] = "0123456789abcdef";
    // Escaped as UTF-16 first (the escapes are ASCII), then converted once.
    std::u16string escaped;
    escaped.reserve(text.size() + 2);
    escaped += u'"';
    for (char16_t c : text) {
        if (const char e = ShortEscape(c); e != 0) {
            escaped += u'\\';
            escaped += static_cast<char16_t>(e);
        } else if (NeedsUnicodeEscape(c)) {
            escaped += u"\\u";
            // Highest nibble first, always four digits: U+001F gives 0, 0, 1, f.
            for (int shift = 12; shift >= 0; shift -= 4) {
                escaped += static_cast<char16_t>(kHex[(c >> shift) & 0xF]);
            }
        } else {
            escaped += c;
        }
    }
    escaped += u'"';
    // Surrogate halves pass through the loop unchanged, so the whole text must be converted
    // together to keep pairs intact.
    out += Utf16ToUtf8(escaped);
}

}  // namespace kyt::os
