// Shell link (.lnk) files in the binary format Windows reads: a ShellLinkHeader, a
// LinkInfo with the target's local base path (code page 936 and UTF-16), StringData in
// UTF-16 (IsUnicode) and the terminal ExtraData block. No LinkTargetIDList is written;
// the reader skips one, and every other block, within bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyt::host {

inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMaximized = 3;
inline constexpr uint32_t kShowMinNoActive = 7;

inline constexpr uint32_t kLinkHasTargetIdList = 0x1;
inline constexpr uint32_t kLinkHasLinkInfo = 0x2;
inline constexpr uint32_t kLinkHasName = 0x4;
inline constexpr uint32_t kLinkHasRelativePath = 0x8;
inline constexpr uint32_t kLinkHasWorkingDir = 0x10;
inline constexpr uint32_t kLinkHasArguments = 0x20;
inline constexpr uint32_t kLinkHasIconLocation = 0x40;
inline constexpr uint32_t kLinkIsUnicode = 0x80;

inline constexpr uint32_t kDriveFixed = 3;

struct ShellLink {
    std::u16string targetPath;  // full Windows path, e.g. C:\KytSoft\Guard_1\KytGuard.exe
    std::u16string relativePath;
    std::u16string workingDirectory;
    std::u16string arguments;
    std::u16string description;
    std::u16string iconLocation;
    int32_t iconIndex = 0;
    uint32_t showCommand = kShowNormal;
    // What the header tells of the target file when the link was saved.
    uint32_t fileAttributes = 0;
    uint64_t creationTime = 0;  // FILETIME
    uint64_t accessTime = 0;
    uint64_t writeTime = 0;
    uint32_t fileSize = 0;
    uint16_t hotKey = 0;
    uint32_t driveType = kDriveFixed;
    uint32_t driveSerialNumber = 0;
    uint32_t linkFlags = 0;  // set by the reader; the writer derives its own
};

// The link CreateShortcut makes: the target, an empty working folder, the icon at index
// 0 and show command 0 (SW_HIDE). The format allows only 1, 3 and 7 and has readers take
// any other value as 1, so 1 (SW_SHOWNORMAL) is what gets stored. The relative path is
// the target's as seen from the shortcut's folder, when both are on one drive.
ShellLink MakeShortcut(const std::u16string& targetPath, const std::u16string& shortcutPath,
                       const std::u16string& iconPath);

// "..\..\A\b.exe" from the folder of linkPath to targetPath; empty across drives.
std::u16string RelativeLinkPath(const std::u16string& linkPath, const std::u16string& targetPath);

// Nothing when the target is not a drive-letter path or a text is longer than 65535.
std::optional<std::vector<uint8_t>> EncodeShellLink(const ShellLink& link);
// Nothing for a damaged file: a wrong header, or any size or offset past its block.
std::optional<ShellLink> DecodeShellLink(const uint8_t* data, size_t size);

// Replaces the file at hostPath as a whole (a reader never sees half a link).
bool SaveShellLinkFile(const std::string& hostPath, const ShellLink& link);
std::optional<ShellLink> LoadShellLinkFile(const std::string& hostPath);

}  // namespace kyt::host
