// Windows registry: the Reg* functions of advapi32.
#include <windows.h>

#include <vector>

#include "platform/registry.h"
#include "platform/win32/wide_path.h"

namespace kyt::os {
namespace {

using win32::Wide;

// Forwards registry calls to Windows, in UTF-16 and ANSI forms, and returns each call's status
// code directly, since these functions do not report through GetLastError. The portable RegKey is
// a plain number that is turned into an HKEY on the way in and back on the way out. Root keys need
// the switch here: on 64-bit Windows the HKEY constants are sign-extended, so 0x80000002 must
// become 0xFFFFFFFF80000002, which a plain cast would not give. Keys that were created or opened
// stay open until CloseKey.
HKEY Handle(RegKey key) {
    switch (static_cast<std::uintptr_t>(key)) {
        case 0x80000000u:
            return HKEY_CLASSES_ROOT;
        case 0x80000001u:
            return HKEY_CURRENT_USER;
        case 0x80000002u:
            return HKEY_LOCAL_MACHINE;
        case 0x80000003u:
            return HKEY_USERS;
        default:
            return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key));
    }
}

// Wraps a handle Windows has just opened. Handle turns it back through its default branch, so the
// number survives the round trip.
RegKey Key(HKEY handle) {
    return RegKey{reinterpret_cast<std::uintptr_t>(handle)};
}

// Lets Windows write straight into the caller's variable. A null pointer stays null, which is how
// optional outputs such as disposition are left out.
DWORD* Dword(std::uint32_t* value) {
    static_assert(sizeof(DWORD) == sizeof(std::uint32_t));
    return reinterpret_cast<DWORD*>(value);
}

class Win32Registry final : public Registry {
  public:
    WinError CreateKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam, RegKey& key,
                       std::uint32_t* disposition) override {
        HKEY opened = nullptr;
        LSTATUS rc =
            RegCreateKeyExW(Handle(parent), Wide(subKey), 0, nullptr, REG_OPTION_NON_VOLATILE, sam,
                            nullptr, &opened, Dword(disposition));
        // The output is set on both paths, so after a failure the caller holds kNoKey and not a
        // stale handle.
        key = rc == ERROR_SUCCESS ? Key(opened) : kNoKey;
        return static_cast<WinError>(rc);
    }

    WinError CreateKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam, RegKey& key,
                        std::uint32_t* disposition) override {
        HKEY opened = nullptr;
        LSTATUS rc =
            RegCreateKeyExA(Handle(parent), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                            sam, nullptr, &opened, Dword(disposition));
        key = rc == ERROR_SUCCESS ? Key(opened) : kNoKey;
        return static_cast<WinError>(rc);
    }

    WinError OpenKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam,
                     RegKey& key) override {
        HKEY opened = nullptr;
        LSTATUS rc = RegOpenKeyExW(Handle(parent), Wide(subKey), 0, sam, &opened);
        key = rc == ERROR_SUCCESS ? Key(opened) : kNoKey;
        return static_cast<WinError>(rc);
    }

    WinError OpenKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam,
                      RegKey& key) override {
        HKEY opened = nullptr;
        LSTATUS rc = RegOpenKeyExA(Handle(parent), subKey.c_str(), 0, sam, &opened);
        key = rc == ERROR_SUCCESS ? Key(opened) : kNoKey;
        return static_cast<WinError>(rc);
    }

    WinError SetValue(RegKey key, const std::u16string& name, std::uint32_t type, const void* data,
                      std::uint32_t size) override {
        // The size counts bytes, not characters: the text "abc" with its terminator is 8 bytes
        // here, but 4 bytes in SetValueA, where Windows converts string data from the ANSI code
        // page.
        return static_cast<WinError>(
            RegSetValueExW(Handle(key), Wide(name), 0, type, static_cast<const BYTE*>(data), size));
    }

    WinError SetValueA(RegKey key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) override {
        return static_cast<WinError>(RegSetValueExA(Handle(key), name.c_str(), 0, type,
                                                    static_cast<const BYTE*>(data), size));
    }

    WinError QueryValue(RegKey key, const std::u16string& name, std::uint32_t* type, void* data,
                        std::uint32_t* size) override {
        // On entry size holds the capacity of data in bytes, and on return the bytes stored or
        // needed. A null data pointer asks for the size alone.
        return static_cast<WinError>(RegQueryValueExW(Handle(key), Wide(name), nullptr, Dword(type),
                                                      static_cast<BYTE*>(data), Dword(size)));
    }

    WinError QueryValueA(RegKey key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) override {
        return static_cast<WinError>(RegQueryValueExA(Handle(key), name.c_str(), nullptr,
                                                      Dword(type), static_cast<BYTE*>(data),
                                                      Dword(size)));
    }

    WinError DeleteKey(RegKey parent, const std::u16string& subKey) override {
        // Windows refuses to delete a key that still has subkeys, so a caller removing a tree must
        // work from the leaves up.
        return static_cast<WinError>(RegDeleteKeyW(Handle(parent), Wide(subKey)));
    }

    WinError DeleteValue(RegKey key, const std::u16string& name) override {
        return static_cast<WinError>(RegDeleteValueW(Handle(key), Wide(name)));
    }

    WinError FlushKey(RegKey key) override {
        return static_cast<WinError>(RegFlushKey(Handle(key)));
    }

    WinError CloseKey(RegKey key) override {
        return static_cast<WinError>(RegCloseKey(Handle(key)));
    }

    // Callers count index up from 0 until Windows answers ERROR_NO_MORE_ITEMS. Deleting keys
    // during the walk shifts the remaining indexes.
    WinError EnumKey(RegKey key, std::uint32_t index, std::u16string& name) override {
        wchar_t buffer[256];  // a key name has at most 255 characters
        // On entry the length includes room for the terminator, 255 + 1; on success it comes back
        // without it, so it can be used directly as the string length.
        DWORD length = 256;
        LSTATUS rc =
            RegEnumKeyExW(Handle(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS) {
            name.assign(reinterpret_cast<const char16_t*>(buffer), length);
        }
        return static_cast<WinError>(rc);
    }

    WinError EnumValue(RegKey key, std::uint32_t index, std::u16string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size) override {
        // The 16384 characters take 32 KB, so the buffer is on the heap and not on the stack.
        std::vector<wchar_t> buffer(16384);  // a value name has at most 16383 characters
        DWORD length = static_cast<DWORD>(buffer.size());
        LSTATUS rc = RegEnumValueW(Handle(key), index, buffer.data(), &length, nullptr, Dword(type),
                                   static_cast<BYTE*>(data), Dword(size));
        // If data is too small the call fails with ERROR_MORE_DATA, and name then keeps its
        // earlier content.
        if (rc == ERROR_SUCCESS) {
            name.assign(reinterpret_cast<const char16_t*>(buffer.data()), length);
        }
        return static_cast<WinError>(rc);
    }
};

}  // namespace

template <>
Registry& DefaultArea<Registry>() {
    // Built on the first call and shared by later callers; C++ makes that first construction
    // thread-safe.
    static Win32Registry registry;
    return registry;
}

}  // namespace kyt::os
