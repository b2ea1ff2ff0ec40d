#include "platform/host/registry/value_data.h"

namespace kyt::hostreg {
namespace {

void AppendUnit(Bytes& out, char16_t unit) {
    out.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    out.push_back(static_cast<std::uint8_t>(unit >> 8));
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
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

bool IsHigh(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsLow(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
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

Bytes MultiSzBytes(const std::vector<std::u16string>& items) {
    Bytes out;
    for (const std::u16string& item : items) {
        const Bytes one = SzBytes(item);
        out.insert(out.end(), one.begin(), one.end());
    }
    AppendUnit(out, 0);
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
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (IsHigh(c) && i + 1 < text.size() && IsLow(text[i + 1])) {
            AppendUtf8(out, 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                                (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00));
            ++i;
        } else if (IsHigh(c) || IsLow(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace kyt::hostreg
