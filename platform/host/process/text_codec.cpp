/*
 * Converts text between UTF-16 and the two byte encodings, code page 936 and UTF-8. Three of the
 * four conversions go through Convert, which knows only bytes, so UTF-16 is packed into
 * little-endian bytes before it or unpacked after it. Utf8ToUtf16 works without iconv. Bad input
 * does not stop either route: a question mark takes its place and the rest is still converted.
 */
#include "platform/host/process/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kyt::host {
namespace {

// Runs iconv over the whole input; an unconvertible unit becomes '?' in the output
// encoding and conversion goes on after it. The output is built in bytes.
std::string Convert(const char* to, const char* from, std::string_view input, size_t unitBytes,
                    std::string_view question) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    // If iconv does not know one of the encodings, the result is an empty string.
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
        // E2BIG only means that the buffer is full: its content has been appended, and the next
        // round goes on from the same input position. Other errors skip one unit, a byte or a
        // UTF-16 pair of bytes, so the loop always moves on.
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
    // A trailing odd byte is dropped. Building units by shifting makes the result independent of
    // the host's byte order.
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
    // The replacement is a question mark in UTF-16LE, two bytes long. Its length is given because
    // a plain literal would end at the zero byte.
    return FromUtf16Bytes(Convert("UTF-16LE", "CP936", ansi, 1, std::string_view("?\0", 2)));
}

std::string Utf16ToAnsi(std::u16string_view text) {
    return Convert("CP936", "UTF-16LE", ToUtf16Bytes(text), 2, "?");
}

// UTF-8 is decoded by hand: snapshots convert every process name, and iconv_open costs
// more than the whole conversion.
std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        unsigned lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        // The mask keeps the payload bits of the lead byte. For E5 8D B8 it leaves 5, and the two
        // following bytes make it 0x14D and then 0x5378.
        uint32_t code = length == 1 ? lead : length == 0 ? 0 : lead & (0x7Fu >> length);
        bool valid = length != 0 && i + length <= utf8.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned next = static_cast<unsigned char>(utf8[i + k]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by sequence length, this refuses overlong forms: C0 80 decodes to 0, below the
        // 0x80 that two bytes must reach.
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && code >= kSmallest[length] && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF);
        if (!valid) {
            out += u'?';
            // Only one byte is skipped, so E5 41 gives a question mark and then the letter A.
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            // For 0x1F600 the offset is 0xF600, which gives the pair D83D DE00.
            out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    return Convert("UTF-8", "UTF-16LE", ToUtf16Bytes(text), 2, "?");
}

}  // namespace kyt::host
