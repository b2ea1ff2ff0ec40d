// The host machine's registry: keys and typed values of a Windows registry kept in one file.
//
// Every call reads the file's last committed state; every change is a read-modify-write
// under an exclusive lock on "<file>.lock" and replaces the file atomically, so several
// processes (and threads, and Registry objects) may use one file at once and lose nothing.
// Results are Windows error codes with the meanings of the Reg* functions they serve.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry/key.h"
#include "platform/host/registry/store.h"
#include "platform/host/registry/types.h"

namespace kyt::hostreg {

struct RegistryOptions {
    bool machine64 = true;  // a 64-bit machine has the 32-bit view (WOW6432Node)
    std::size_t maxKeyNameChars = kMaxKeyNameChars;  // longest key name taken, in units
};

// What RegQueryInfoKey reports: counts and the longest name (in UTF-16 units) and data.
struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLen = 0;
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLen = 0;
    std::uint32_t maxValueLen = 0;
};

class Registry {
  public:
    explicit Registry(std::string filePath, RegistryOptions options = {});

    // "<root>/registry.dat": where a machine root keeps its registry.
    static std::string FileUnderRoot(const std::string& machineRoot);

    const std::string& file() const { return store_.path(); }

    // RegCreateKeyEx: opens the key, creating it and any missing keys above it. Creating
    // needs KEY_CREATE_SUB_KEY on `parent`.
    Status CreateKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam, Key& out,
                     Disposition* disposition = nullptr);
    // RegOpenKeyEx.
    Status OpenKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam, Key& out);
    // RegDeleteKeyEx (RegDeleteKey with `sam` 0): kAccessDenied for a key with sub-keys or
    // a root. The rights of `parent` do not matter, as on Windows.
    Status DeleteKey(const Key& parent, std::u16string_view subKey, std::uint32_t sam = 0);
    // RegDeleteTree: the key with all its sub-keys and values, in one commit; with an empty
    // `subKey` only the contents of `parent` go. Needs DELETE, KEY_ENUMERATE_SUB_KEYS and
    // KEY_QUERY_VALUE on `parent`; a root and the contents of a root are refused with
    // kAccessDenied.
    Status DeleteTree(const Key& parent, std::u16string_view subKey);

    // RegSetValueEx: stores `size` bytes exactly as given. Needs KEY_SET_VALUE.
    Status SetValue(const Key& key, std::u16string_view name, std::uint32_t type,
                    const std::uint8_t* data, std::uint32_t size);
    // RegQueryValueEx. Needs KEY_QUERY_VALUE. `type`, `data` and `size` may be null; with
    // `data` null the needed size is stored; a short buffer gives kMoreData and the size.
    Status QueryValue(const Key& key, std::u16string_view name, std::uint32_t* type,
                      std::uint8_t* data, std::uint32_t* size);
    // RegDeleteValue. Needs KEY_SET_VALUE.
    Status DeleteValue(const Key& key, std::u16string_view name);

    // RegEnumKeyEx: sub-keys in the order of their upper-cased names; kNoMoreItems past the
    // end. Needs KEY_ENUMERATE_SUB_KEYS.
    Status EnumKey(const Key& key, std::uint32_t index, std::u16string& name);
    // RegEnumValue: values in creation order; data as with QueryValue. Needs KEY_QUERY_VALUE.
    Status EnumValue(const Key& key, std::uint32_t index, std::u16string& name, std::uint32_t* type,
                     std::uint8_t* data, std::uint32_t* size);
    // RegQueryInfoKey. Needs KEY_QUERY_VALUE.
    Status QueryInfo(const Key& key, KeyInfo& info);

    // RegFlushKey: every change is already on disk; a registry never written is written now.
    Status Flush(const Key& key);

    // Reads the file: kOk, or kRegistryCorrupt / kRegistryIoFailed with what is wrong.
    Status Verify(std::string* detail = nullptr);

  private:
    // Where `subKey`, opened relative to `parent` with `sam`, leads.
    Status Target(const Key& parent, std::u16string_view subKey, std::uint32_t sam,
                  std::vector<std::u16string>& path) const;
    template <class Fn>
    Status Read(const Key& key, Fn&& fn);
    template <class Fn>
    Status Change(const Key& key, Fn&& fn);

    std::mutex mutex_;
    Store store_;
    RegistryOptions options_;
};

}  // namespace kyt::hostreg
