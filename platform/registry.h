// Seam area: the registry, as the programs call it — RegCreateKeyExW/A, RegOpenKeyExW/A,
// RegSetValueExW/A, RegQueryValueExW/A, RegDeleteKeyW, RegDeleteValueW, RegFlushKey,
// RegCloseKey, RegEnumKeyExW, RegEnumValueW — with Windows' results.
//
// The programs are 32-bit: on 64-bit Windows HKLM\SOFTWARE is the 32-bit view
// (WOW6432Node) unless a key is opened with kKeyWow64_64Key. The A forms take names in
// the system ANSI code page and convert string data (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) between it and UTF-16, as Windows does.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

// A key handle (HKEY): a predefined root or a key opened by CreateKey / OpenKey.
enum class RegKey : std::uintptr_t {};
inline constexpr RegKey kNoKey{0};
inline constexpr RegKey kHkeyClassesRoot{0x80000000u};
inline constexpr RegKey kHkeyCurrentUser{0x80000001u};
inline constexpr RegKey kHkeyLocalMachine{0x80000002u};
inline constexpr RegKey kHkeyUsers{0x80000003u};

inline constexpr WinError kErrorMoreData = 234;
inline constexpr WinError kErrorNoMoreItems = 259;
inline constexpr WinError kErrorKeyDeleted = 1018;

// Value types.
inline constexpr std::uint32_t kRegNone = 0;
inline constexpr std::uint32_t kRegSz = 1;
inline constexpr std::uint32_t kRegExpandSz = 2;
inline constexpr std::uint32_t kRegBinary = 3;
inline constexpr std::uint32_t kRegDword = 4;
inline constexpr std::uint32_t kRegMultiSz = 7;
inline constexpr std::uint32_t kRegQword = 11;

// Access rights and view flags.
inline constexpr std::uint32_t kKeyQueryValue = 0x0001;
inline constexpr std::uint32_t kKeySetValue = 0x0002;
inline constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
inline constexpr std::uint32_t kKeyEnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
inline constexpr std::uint32_t kKeyWow64_32Key = 0x0200;
inline constexpr std::uint32_t kKeyRead = 0x20019;
inline constexpr std::uint32_t kKeyWrite = 0x20006;
inline constexpr std::uint32_t kKeyAllAccess = 0xF003F;

// Dispositions of CreateKey.
inline constexpr std::uint32_t kRegCreatedNewKey = 1;
inline constexpr std::uint32_t kRegOpenedExistingKey = 2;

class Registry {
  public:
    virtual ~Registry() = default;

    // RegCreateKeyEx: no class, REG_OPTION_NON_VOLATILE, no security attributes.
    // `disposition` may be null.
    virtual WinError CreateKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam,
                               RegKey& key, std::uint32_t* disposition) = 0;
    virtual WinError CreateKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam,
                                RegKey& key, std::uint32_t* disposition) = 0;
    // RegOpenKeyEx; 2 when the key does not exist.
    virtual WinError OpenKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam,
                             RegKey& key) = 0;
    virtual WinError OpenKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam,
                              RegKey& key) = 0;

    // RegSetValueEx: `size` bytes as given (W: string data is UTF-16LE with its zeros).
    virtual WinError SetValue(RegKey key, const std::u16string& name, std::uint32_t type,
                              const void* data, std::uint32_t size) = 0;
    virtual WinError SetValueA(RegKey key, const std::string& name, std::uint32_t type,
                               const void* data, std::uint32_t size) = 0;
    // RegQueryValueEx: `type`, `data` and `size` may be null; with `data` null the needed
    // size is stored; a buffer that is too small gives 234 and the needed size.
    virtual WinError QueryValue(RegKey key, const std::u16string& name, std::uint32_t* type,
                                void* data, std::uint32_t* size) = 0;
    virtual WinError QueryValueA(RegKey key, const std::string& name, std::uint32_t* type,
                                 void* data, std::uint32_t* size) = 0;

    // RegDeleteKeyW: the sub-key must have no sub-keys of its own (else 5).
    virtual WinError DeleteKey(RegKey parent, const std::u16string& subKey) = 0;
    virtual WinError DeleteValue(RegKey key, const std::u16string& name) = 0;
    virtual WinError FlushKey(RegKey key) = 0;
    // RegCloseKey; 6 for a handle that is not open. Closing a root does nothing.
    virtual WinError CloseKey(RegKey key) = 0;

    // RegEnumKeyExW: sub-key number `index`; 259 past the last one.
    virtual WinError EnumKey(RegKey key, std::uint32_t index, std::u16string& name) = 0;
    // RegEnumValueW: value number `index` with its data as QueryValue gives it.
    virtual WinError EnumValue(RegKey key, std::uint32_t index, std::u16string& name,
                               std::uint32_t* type, void* data, std::uint32_t* size) = 0;
};

template <>
Registry& DefaultArea<Registry>();

inline Registry& SystemRegistry() {
    return Seam<Registry>::Get();
}

// Closes a key handle when it goes out of scope.
class ScopedRegKey {
  public:
    ScopedRegKey() = default;
    explicit ScopedRegKey(RegKey key) : key_(key) {}
    ~ScopedRegKey() { Close(); }
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;

    RegKey get() const { return key_; }
    // For the out-parameter of CreateKey / OpenKey; closes what was held first.
    RegKey& out() {
        Close();
        return key_;
    }
    void Close() {
        if (key_ != kNoKey) {
            SystemRegistry().CloseKey(key_);
            key_ = kNoKey;
        }
    }

  private:
    RegKey key_ = kNoKey;
};

}  // namespace kyt::os
