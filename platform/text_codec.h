// Seam area: conversions between UTF-16 and 8-bit code pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/seam.h"

namespace kyt::os {

inline constexpr std::uint32_t kCodePage936 = 936;
inline constexpr std::uint32_t kCodePageUtf8 = 65001;

class TextCodec {
  public:
    virtual ~TextCodec() = default;
    // The system ANSI code page (936 on the host machine unless its settings say otherwise).
    virtual std::uint32_t AnsiCodePage() = 0;
    // Characters the code page cannot represent become '?', as with Windows' default
    // character. False only when the code page is unknown.
    virtual bool FromWide(std::uint32_t codePage, std::u16string_view text, std::string& out) = 0;
    // Bytes that are not valid in the code page become '?'. False only for an unknown page.
    virtual bool ToWide(std::uint32_t codePage, std::string_view text, std::u16string& out) = 0;
};

template <>
TextCodec& DefaultArea<TextCodec>();

inline TextCodec& Text() {
    return Seam<TextCodec>::Get();
}

}  // namespace kyt::os
