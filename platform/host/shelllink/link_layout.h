// Fixed values of the shell link format.
#pragma once

#include <cstdint>

namespace kyt::host {

inline constexpr uint32_t kLinkHeaderSize = 0x4C;
// {00021401-0000-0000-C000-000000000046} as stored: Data1..Data3 little-endian.
inline constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                           0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

inline constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
inline constexpr uint32_t kLinkInfoHeaderSizeUnicode = 0x24;  // with the UTF-16 offsets
inline constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
inline constexpr uint32_t kCommonNetworkRelativeLink = 0x2;
inline constexpr uint32_t kVolumeIdHeaderSize = 0x10;
inline constexpr uint32_t kNetworkLinkHeaderSize = 0x14;
inline constexpr uint32_t kTerminalBlockLimit = 4;  // an ExtraData size below this ends it

}  // namespace kyt::host
