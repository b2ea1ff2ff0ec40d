// Windows text codec: WideCharToMultiByte / MultiByteToWideChar.
#include <windows.h>

#include <climits>

#include "platform/text_codec.h"

namespace kyt::os {
namespace {

class Win32TextCodec final : public TextCodec {
  public:
    std::uint32_t AnsiCodePage() override { return GetACP(); }

    bool FromWide(std::uint32_t codePage, std::u16string_view text, std::string& out) override {
        out.clear();
        if (text.empty()) {
            // The Windows converters reject a zero length, so empty text is settled here: it
            // succeeds with an empty result if the code page is valid.
            return IsValidCodePage(codePage) != FALSE;
        }
        // The API takes lengths as int, so a larger size would not survive the cast below.
        if (text.size() > INT_MAX) {
            return false;
        }
        auto* src = reinterpret_cast<const wchar_t*>(text.data());
        int srcLen = static_cast<int>(text.size());
        // No best-fit mapping: an unrepresentable character becomes "?", as on the host.
        DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
        // With no output buffer the call only returns the byte count needed. The length is
        // explicit, so no terminating zero is required or counted. UTF-8 gets flags 0 because the
        // API refuses WC_NO_BEST_FIT_CHARS for it.
        int need = WideCharToMultiByte(codePage, flags, src, srcLen, nullptr, 0, nullptr, nullptr);
        if (need <= 0) {
            return false;
        }
        out.resize(static_cast<std::size_t>(need));
        WideCharToMultiByte(codePage, flags, src, srcLen, out.data(), need, nullptr, nullptr);
        return true;
    }

    bool ToWide(std::uint32_t codePage, std::string_view text, std::u16string& out) override {
        out.clear();
        if (text.empty()) {
            return IsValidCodePage(codePage) != FALSE;
        }
        if (text.size() > INT_MAX) {
            return false;
        }
        int srcLen = static_cast<int>(text.size());
        // Measures in UTF-16 units, not characters. Without MB_ERR_INVALID_CHARS, malformed bytes
        // do not make the conversion fail.
        int need = MultiByteToWideChar(codePage, 0, text.data(), srcLen, nullptr, 0);
        if (need <= 0) {
            return false;
        }
        out.resize(static_cast<std::size_t>(need));
        MultiByteToWideChar(codePage, 0, text.data(), srcLen,
                            reinterpret_cast<wchar_t*>(out.data()), need);
        return true;
    }
};

}  // namespace

template <>
TextCodec& DefaultArea<TextCodec>() {
    static Win32TextCodec codec;
    return codec;
}

}  // namespace kyt::os
