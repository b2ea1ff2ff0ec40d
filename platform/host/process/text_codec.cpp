#include "platform/host/process/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

namespace kyt::host {
namespace {

// Runs iconv over the whole input; an unconvertible unit becomes '?' in the output
// encoding and conversion goes on after it. The output is built in bytes.
std::string Convert(const char* to, const char* from, std::string_view input, size_t unitBytes,
                    std::string_view question) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[1024];
    while (inLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, sizeof buffer - dstLeft);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out.append(question);
            size_t skip = inLeft < unitBytes ? inLeft : unitBytes;
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

std::u16string FromUtf16Bytes(const std::string& bytes) {
    std::u16string out(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned lo = static_cast<unsigned char>(bytes[2 * i]);
        unsigned hi = static_cast<unsigned char>(bytes[2 * i + 1]);
        out[i] = static_cast<char16_t>(lo | (hi << 8));
    }
    return out;
}

std::string ToUtf16Bytes(std::u16string_view text) {
    std::string bytes(text.size() * 2, '\0');
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return bytes;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
    return FromUtf16Bytes(Convert("UTF-16LE", "CP936", ansi, 1, std::string_view("?\0", 2)));
}

std::string Utf16ToAnsi(std::u16string_view text) {
    return Convert("CP936", "UTF-16LE", ToUtf16Bytes(text), 2, "?");
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    return FromUtf16Bytes(Convert("UTF-16LE", "UTF-8", utf8, 1, std::string_view("?\0", 2)));
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Convert("UTF-8", "UTF-16LE", ToUtf16Bytes(text), 2, "?");
}

}  // namespace kyt::host
