/*
 * Converts between C++ strings or integers and the byte layout of registry values. AppendUnit
 * fixes the byte order for the writers of text, and Utf16Of undoes it for SzText and MultiSzItems,
 * which then cut the text at its zeros. The functions hold no state, and the readers accept data
 * without a terminator.
 */
#include "platform/host/registry/value_data.h"

#include "platform/utf8.h"

namespace kyt::hostreg {
namespace {

void AppendUnit(Bytes& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

}  // namespace

Bytes SzBytes(std::u16string_view text) {
    Bytes out;
    out.reserve((text.size() + 1) * 2);
    for (char16_t c : text) {
        AppendUnit(out, c);
    }
    AppendUnit(out, 0);
    return out;
}

// The items "a" and "b" become 61 00 00 00 62 00 00 00 00 00. An empty item inside the list looks
// the same as the end of the list, so MultiSzItems stops there.
Bytes MultiSzBytes(const std::vector<std::u16string>& items) {
    Bytes out;
    for (const std::u16string& item : items) {
        const Bytes one = SzBytes(item);
        out.insert(out.end(), one.begin(), one.end());
    }
    AppendUnit(out, 0);
    // Without items there is no item terminator, so the second zero unit is added here.
    if (items.empty()) {
        AppendUnit(out, 0);
    }
    return out;
}

Bytes DwordBytes(std::uint32_t value) {
    Bytes out;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return out;
}

Bytes QwordBytes(std::uint64_t value) {
    Bytes out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return out;
}

std::u16string Utf16Of(const Bytes& data) {
    std::u16string out;
    out.reserve(data.size() / 2);
    // Testing i + 1 keeps the read of the high byte inside the data: 5 bytes give 2 units.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        out.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return out;
}

std::u16string SzText(const Bytes& data) {
    std::u16string text = Utf16Of(data);
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) {
        text.resize(nul);
    }
    return text;
}

std::vector<std::u16string> MultiSzItems(const Bytes& data) {
    const std::u16string text = Utf16Of(data);
    std::vector<std::u16string> items;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nul = text.find(u'\0', start);
        if (nul == std::u16string::npos) {
            nul = text.size();  // a last item without its NUL still counts
        }
        if (nul == start) {
            break;
        }
        items.push_back(text.substr(start, nul - start));
        start = nul + 1;
    }
    return items;
}

std::string Utf8Of(std::u16string_view text) {
    return os::Utf16ToUtf8(text);
}

}  // namespace kyt::hostreg
