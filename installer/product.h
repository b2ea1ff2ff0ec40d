// Fixed names and texts of the installer that several of its steps share.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyt::installer {

inline constexpr std::u16string_view kProductVersion = u"3.0.0.0";
// Every message box of the installer carries this caption.
inline constexpr std::u16string_view kBoxCaption = u"提醒";

// The application service as the installer addresses it, and the driver service.
inline constexpr char kAppServiceName[] = "KytGDSvc";
inline constexpr char16_t kAppServiceKeyName[] = u"KytGDSvc";
inline constexpr char kDriverServiceName[] = "KytGuard";
inline constexpr char kDriverAltitude[] = "370020";

inline constexpr std::u16string_view kConsoleFile = u"\\KytGuard.exe";
inline constexpr std::u16string_view kServiceFile = u"\\KytGdSvc.exe";
inline constexpr std::u16string_view kUninstallerFile = u"\\Uninstall.exe";
inline constexpr std::u16string_view kConfigFile = u"\\config.db";
inline constexpr std::u16string_view kConsoleImageName = u"KytGuard.exe";

// Payload resources of the installer's own module.
inline constexpr std::u16string_view kTypeSys = u"SYS";
inline constexpr std::u16string_view kTypeExe = u"EXE";
inline constexpr std::u16string_view kTypeDb = u"DB";
inline constexpr std::u16string_view kTypeZip = u"ZIP";
inline constexpr std::uint32_t kDriver32Id = 119;
inline constexpr std::uint32_t kDriver64Id = 120;
inline constexpr std::uint32_t kConsoleId = 113;
inline constexpr std::uint32_t kServiceId = 114;
inline constexpr std::uint32_t kUninstallerId = 122;
inline constexpr std::uint32_t kDefaultConfigId = 121;
inline constexpr std::uint32_t kSkinId = 111;
inline constexpr std::uint32_t kWindowIconId = 123;

}  // namespace kyt::installer
