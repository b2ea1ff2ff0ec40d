// Windows registry constants as the host machine's registry engine uses them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt::hostreg {

// Results are Windows error codes, so the seam can hand them on unchanged.
using Status = std::uint32_t;

inline constexpr Status kOk = 0;
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kAccessDenied = 5;
inline constexpr Status kInvalidParameter = 87;
inline constexpr Status kMoreData = 234;
inline constexpr Status kNoMoreItems = 259;
inline constexpr Status kRegistryCorrupt = 1015;
inline constexpr Status kRegistryIoFailed = 1016;
inline constexpr Status kKeyDeleted = 1018;

// Value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access rights.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyNotify = 0x0010;
inline constexpr std::uint32_t kKeyCreateLink = 0x0020;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kDelete = 0x00010000;
inline constexpr std::uint32_t kReadControl = 0x00020000;
inline constexpr std::uint32_t kMaximumAllowed = 0x02000000;
inline constexpr std::uint32_t kGenericAll = 0x10000000;
inline constexpr std::uint32_t kGenericExecute = 0x20000000;
inline constexpr std::uint32_t kGenericWrite = 0x40000000;
inline constexpr std::uint32_t kGenericRead = 0x80000000;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// Results of a create, as RegCreateKeyEx reports them.
enum class Disposition : std::uint32_t { CreatedNewKey = 1, OpenedExistingKey = 2 };

// The predefined roots. HKEY_CLASSES_ROOT and HKEY_CURRENT_USER are trees of their own
// here, not the merged views Windows builds from HKLM and HKU.
enum class Hive : std::uint8_t { LocalMachine = 0, CurrentUser = 1, ClassesRoot = 2, Users = 3 };
inline constexpr int kHiveCount = 4;

// Limits: those of Windows for names and depth; the data limit is this engine's.
inline constexpr std::size_t kMaxKeyNameChars = 255;
// The service manager keeps a service of a 256-character name (the longest Windows
// takes) under a key of that name, so its own registry and the stored file take one more.
inline constexpr std::size_t kMaxServiceKeyNameChars = 256;
inline constexpr std::size_t kMaxValueNameChars = 16383;
inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::uint32_t kMaxValueBytes = 1024 * 1024;

}  // namespace kyt::hostreg
