// Host registry: the machine's registry engine behind Windows-style key handles. The
// calling program is a 32-bit program, so on a 64-bit machine HKLM\SOFTWARE is the
// WOW6432Node view unless a key is opened with KEY_WOW64_64KEY.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/host/machine/machine.h"
#include "platform/host/registry/registry.h"
#include "platform/host/seam/handle_table.h"
#include "platform/host/seam/registry_ansi.h"
#include "platform/registry.h"

namespace kyt::os {
namespace host {
namespace {

using Engine = hostreg::Registry;

// What a handle stands for. The shared pointer keeps the engine alive while handles opened on it
// remain, even after CurrentEngine has moved on to another one.
struct OpenedKey {
    std::shared_ptr<Engine> engine;
    hostreg::Key key;
};

// Recognises the predefined HKEY values of the Windows headers, such as 0x80000002 for
// HKEY_LOCAL_MACHINE. Resolve and CloseKey ask here before they turn to the handle table; for
// other values hive is left unset.
bool RootHive(RegKey key, hostreg::Hive& hive) {
    switch (static_cast<std::uintptr_t>(key)) {
        case 0x80000000u:
            hive = hostreg::Hive::ClassesRoot;
            return true;
        case 0x80000001u:
            hive = hostreg::Hive::CurrentUser;
            return true;
        case 0x80000002u:
            hive = hostreg::Hive::LocalMachine;
            return true;
        case 0x80000003u:
            hive = hostreg::Hive::Users;
            return true;
        default:
            return false;
    }
}

class HostRegistry final : public Registry {
  public:
    WinError CreateKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam, RegKey& key,
                       std::uint32_t* disposition) override {
        // Cleared first, so that a failed call leaves the caller with kNoKey and not an old
        // handle.
        key = kNoKey;
        OpenedKey base;
        if (!Resolve(parent, base)) {
            return kErrorInvalidHandle;
        }
        hostreg::Key opened;
        hostreg::Disposition how{};
        WinError error = base.engine->CreateKey(base.key, subKey, sam, opened, &how);
        if (error == kErrorSuccess) {
            // The new handle takes over its parent's engine, so keys opened step by step stay in
            // one registry even if the current machine changes in between.
            key = handles_.Insert({base.engine, std::move(opened)});
            // The disposition is optional and is written only on success.
            if (disposition != nullptr) {
                *disposition = static_cast<std::uint32_t>(how);
            }
        }
        return error;
    }

    WinError CreateKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam, RegKey& key,
                        std::uint32_t* disposition) override {
        std::u16string wide;
        if (!AnsiNameToWide(subKey, wide)) {
            // CreateKey, which would clear the key, is not reached on this path.
            key = kNoKey;
            return kErrorNoUnicodeTranslation;
        }
        return CreateKey(parent, wide, sam, key, disposition);
    }

    // Follows the same steps as CreateKey, but has no disposition to report.
    WinError OpenKey(RegKey parent, const std::u16string& subKey, std::uint32_t sam,
                     RegKey& key) override {
        key = kNoKey;
        OpenedKey base;
        if (!Resolve(parent, base)) {
            return kErrorInvalidHandle;
        }
        hostreg::Key opened;
        WinError error = base.engine->OpenKey(base.key, subKey, sam, opened);
        if (error == kErrorSuccess) {
            key = handles_.Insert({base.engine, std::move(opened)});
        }
        return error;
    }

    WinError OpenKeyA(RegKey parent, const std::string& subKey, std::uint32_t sam,
                      RegKey& key) override {
        std::u16string wide;
        if (!AnsiNameToWide(subKey, wide)) {
            key = kNoKey;
            return kErrorNoUnicodeTranslation;
        }
        return OpenKey(parent, wide, sam, key);
    }

    // Passes the bytes on as given, with size counted in bytes; SetValueA has already converted
    // its strings by the time it calls this.
    WinError SetValue(RegKey key, const std::u16string& name, std::uint32_t type, const void* data,
                      std::uint32_t size) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->SetValue(opened.key, name, type,
                                       static_cast<const std::uint8_t*>(data), size);
    }

    WinError SetValueA(RegKey key, const std::string& name, std::uint32_t type, const void* data,
                       std::uint32_t size) override {
        std::u16string wideName;
        if (!AnsiNameToWide(name, wideName)) {
            return kErrorNoUnicodeTranslation;
        }
        // Binary and numeric data must not go through a code page, and a null pointer cannot be
        // viewed as text, so both are passed on unchanged.
        if (!IsStringType(type) || data == nullptr) {
            return SetValue(key, wideName, type, data, size);
        }
        std::vector<std::uint8_t> wide;
        if (!AnsiDataToWide(std::string_view(static_cast<const char*>(data), size), wide)) {
            return kErrorNoUnicodeTranslation;
        }
        // The converted length replaces the caller's: the three ANSI bytes of "ab" with its zero
        // are stored as six. The zero counts only if the caller's size included it.
        return SetValue(key, wideName, type, wide.data(), static_cast<std::uint32_t>(wide.size()));
    }

    WinError QueryValue(RegKey key, const std::u16string& name, std::uint32_t* type, void* data,
                        std::uint32_t* size) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->QueryValue(opened.key, name, type, static_cast<std::uint8_t*>(data),
                                         size);
    }

    WinError QueryValueA(RegKey key, const std::string& name, std::uint32_t* type, void* data,
                         std::uint32_t* size) override;

    // The handle names the parent, not the key to delete, so a predefined root is accepted here as
    // well.
    WinError DeleteKey(RegKey parent, const std::u16string& subKey) override {
        OpenedKey opened;
        if (!Resolve(parent, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->DeleteKey(opened.key, subKey);
    }

    WinError DeleteValue(RegKey key, const std::u16string& name) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->DeleteValue(opened.key, name);
    }

    WinError FlushKey(RegKey key) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->Flush(opened.key);
    }

    WinError CloseKey(RegKey key) override {
        hostreg::Hive hive;
        // Predefined keys have no entry in the table, so closing one succeeds and changes nothing.
        if (RootHive(key, hive)) {
            return kErrorSuccess;
        }
        return handles_.Erase(key) ? kErrorSuccess : kErrorInvalidHandle;
    }

    WinError EnumKey(RegKey key, std::uint32_t index, std::u16string& name) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->EnumKey(opened.key, index, name);
    }

    WinError EnumValue(RegKey key, std::uint32_t index, std::u16string& name, std::uint32_t* type,
                       void* data, std::uint32_t* size) override {
        OpenedKey opened;
        if (!Resolve(key, opened)) {
            return kErrorInvalidHandle;
        }
        return opened.engine->EnumValue(opened.key, index, name, type,
                                        static_cast<std::uint8_t*>(data), size);
    }

  private:
    // The engine of the current machine; a handle keeps the engine it was opened on.
    std::shared_ptr<Engine> CurrentEngine() {
        std::shared_ptr<const Machine> machine = CurrentMachine();
        const bool machine64 = machine->Settings().processorWidth == 64;
        // Covers the comparison and the rebuild together, so that threads arriving at once share
        // one engine and do not each build their own.
        std::lock_guard<std::mutex> guard(engineLock_);
        // The width is fixed when an engine is built, so a change from 64 to 32 bits needs a new
        // engine even if the path is the same.
        if (!engine_ || engineFile_ != machine->RegistryPath() || engine64_ != machine64) {
            engineFile_ = machine->RegistryPath();
            engine64_ = machine64;
            engine_ = std::make_shared<Engine>(engineFile_, hostreg::RegistryOptions{machine64});
        }
        return engine_;
    }

    // Turns a handle into an engine and a key for the other methods. Predefined roots are resolved
    // anew on each call and so follow the current machine, while opened handles stay with the
    // engine they were opened on.
    bool Resolve(RegKey key, OpenedKey& opened) {
        hostreg::Hive hive;
        if (RootHive(key, hive)) {
            opened.engine = CurrentEngine();
            opened.key = hostreg::RootKey(hive, true);
            return true;
        }
        return handles_.Find(key, opened);
    }

    HandleTable<RegKey, OpenedKey> handles_{0x100};
    // Guards the three engine fields below; the handle table is used outside it.
    std::mutex engineLock_;
    std::shared_ptr<Engine> engine_;
    std::string engineFile_;
    // The starting value has no effect, because CurrentEngine tests for a null engine_ first.
    bool engine64_ = true;
};

// The UTF-16 value is read whole, converted, then handed out by RegQueryValueEx's rules.
WinError HostRegistry::QueryValueA(RegKey key, const std::string& name, std::uint32_t* type,
                                   void* data, std::uint32_t* size) {
    // Without a size there is no telling how much the caller's buffer can hold.
    if (data != nullptr && size == nullptr) {
        return kErrorInvalidParameter;
    }
    std::u16string wideName;
    if (!AnsiNameToWide(name, wideName)) {
        return kErrorNoUnicodeTranslation;
    }
    std::uint32_t valueType = 0;
    std::vector<std::uint8_t> raw;
    // Set only to enter the loop; the first query overwrites it.
    WinError error = kErrorMoreData;
    while (error == kErrorMoreData) {  // the value may grow between the two calls
        std::uint32_t needed = 0;
        // A null buffer asks for the type and the length in bytes.
        error = QueryValue(key, wideName, &valueType, nullptr, &needed);
        if (error != kErrorSuccess) {
            return error;
        }
        raw.resize(needed);
        // If the value grew from 10 to 14 bytes since the first call, this one reports more data
        // and the loop starts over with the new length.
        error = QueryValue(key, wideName, &valueType, raw.data(), &needed);
        // Cuts the buffer when the value shrank between the calls. The minimum keeps it from being
        // padded when needed has come back larger than the buffer.
        raw.resize(std::min<std::size_t>(needed, raw.size()));
    }
    if (error != kErrorSuccess) {
        return error;
    }
    // This plain copy is the result for types that are not strings; for strings WideDataToAnsi
    // replaces it.
    std::string bytes(raw.begin(), raw.end());
    if (IsStringType(valueType) && !WideDataToAnsi(raw, bytes)) {
        return kErrorNoUnicodeTranslation;
    }
    // Set before the buffer is checked, so the caller learns the type even when told that there is
    // more data.
    if (type != nullptr) {
        *type = valueType;
    }
    // Data is null as well here, so the caller wanted no more than the type or to know that the
    // value exists.
    if (size == nullptr) {
        return kErrorSuccess;
    }
    const auto needed = static_cast<std::uint32_t>(bytes.size());
    // Sizes are ANSI bytes: "abc" with its zero is 8 bytes in UTF-16, yet a buffer of 3 gets
    // kErrorMoreData with a size of 4 and stays unwritten. A null buffer gets the 4 and success.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return kErrorMoreData;
    }
    if (data != nullptr && needed != 0) {
        std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return kErrorSuccess;
}

}  // namespace
}  // namespace host

template <>
Registry& DefaultArea<Registry>() {
    // One object for the whole process, so a handle opened in one place is valid in the others.
    static host::HostRegistry registry;
    return registry;
}

}  // namespace kyt::os
