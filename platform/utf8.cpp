// UTF-8 <-> UTF-16 conversions.
#include "platform/utf8.h"

namespace kyt::os {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Expects a code point up to U+10FFFF that is no surrogate; DecodeUtf8 yields no others.
void AppendUtf16(char32_t cp, std::u16string& out) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
        return;
    }
    // The 20 bits left are split in two halves of 10. U+1F600 becomes 0xF600, which gives 0xD800 +
    // 0x3D = D83D and 0xDC00 + 0x200 = DE00.
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
}

// Doesn't check for surrogates: Utf16ToUtf8 replaces unpaired ones beforehand. U+20AC, for
// example, takes the three-byte branch and becomes E2 82 AC.
void AppendUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Allowed range of the second byte for a lead byte (Unicode table 3-7); the
// remaining continuation bytes are 80..BF.
bool SecondByteFits(unsigned char lead, unsigned char b) {
    // A lower second byte would be an overlong form of a code point below U+0800.
    if (lead == 0xE0) {
        return b >= 0xA0 && b <= 0xBF;
    }
    // From A0 on, the result would be a surrogate, U+D800..U+DFFF.
    if (lead == 0xED) {
        return b >= 0x80 && b <= 0x9F;
    }
    // Below 90 the code point would fit in three bytes.
    if (lead == 0xF0) {
        return b >= 0x90 && b <= 0xBF;
    }
    // From 90 on, the value would exceed U+10FFFF.
    if (lead == 0xF4) {
        return b >= 0x80 && b <= 0x8F;
    }
    return b >= 0x80 && b <= 0xBF;
}

// Gives 0 for bytes that can't start a sequence: stray continuation bytes, C0 and C1 (overlong
// forms) and F5..FF.
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

// Decodes one code point at `i`; a bad sequence yields U+FFFD and consumes its
// maximal valid prefix (at least one byte).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    auto lead = static_cast<unsigned char>(text[i++]);
    if (lead < 0x80) {
        return lead;
    }
    std::size_t length = SequenceLength(lead);
    if (length == 0) {
        return kReplacement;
    }
    // Keeps the payload bits of the lead: the mask is 1F, 0F or 07 for lengths 2, 3 and 4.
    char32_t cp = lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        if (i >= text.size()) {
            return kReplacement;
        }
        // The byte is looked at before i moves past it, so one that doesn't fit is decoded afresh
        // by the next call: E2 82 41 gives U+FFFD and then 'A'.
        auto b = static_cast<unsigned char>(text[i]);
        bool fits = k == 1 ? SecondByteFits(lead, b) : (b >= 0x80 && b <= 0xBF);
        if (!fits) {
            return kReplacement;
        }
        cp = (cp << 6) | (b & 0x3Fu);
        ++i;
    }
    return cp;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough without growing: no sequence yields more UTF-16 units than it has bytes.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        AppendUtf16(DecodeUtf8(text, i), out);
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // One unit needs at most three bytes; a surrogate pair needs four for its two units.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        bool high = c >= 0xD800 && c <= 0xDBFF;
        bool low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The ++i consumes the low half, so the loop doesn't meet it again as an unpaired
            // surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (high || low) {
            c = kReplacement;
        }
        AppendUtf8(c, out);
    }
    return out;
}

}  // namespace kyt::os
