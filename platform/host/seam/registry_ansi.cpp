/*
 * Converts registry names and string data between the system ANSI code page and UTF-16. Names
 * become UTF-16 strings, while data becomes a byte vector with the low byte of each unit first,
 * whatever the host's byte order. Callers use the type test first, since only string values may be
 * converted.
 */
#include "platform/host/seam/registry_ansi.h"

#include "platform/registry.h"
#include "platform/text_codec.h"

namespace kyt::os::host {

bool IsStringType(std::uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

bool AnsiNameToWide(std::string_view name, std::u16string& wide) {
    return Text().ToWide(Text().AnsiCodePage(), name, wide);
}

bool AnsiDataToWide(std::string_view data, std::vector<std::uint8_t>& bytes) {
    std::u16string wide;
    if (!AnsiNameToWide(data, wide)) {
        return false;
    }
    bytes.clear();
    bytes.reserve(wide.size() * 2);
    for (char16_t unit : wide) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return true;
}

bool WideDataToAnsi(const std::vector<std::uint8_t>& data, std::string& ansi) {
    std::u16string wide;
    wide.reserve(data.size() / 2);
    // Stopping at i + 1 keeps the read inside the data: five bytes give two units.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    return Text().FromWide(Text().AnsiCodePage(), wide, ansi);
}

}  // namespace kyt::os::host
