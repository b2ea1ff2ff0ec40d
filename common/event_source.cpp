#include "common/event_source.h"

#include "common/text.h"
#include "common/trace.h"
#include "platform/registry.h"

namespace kyt {
namespace {

constexpr char16_t kApplicationKey[] =
    u"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application";

bool SetValue(os::RegKey key, const std::u16string& name, std::uint32_t type, const void* data,
              std::uint32_t size) {
    const os::WinError error = os::SystemRegistry().SetValue(key, name, type, data, size);
    if (error != os::kErrorSuccess) {
        WideTrace("RegSetValueEx %s false %d", WideToUtf8(name).c_str(), static_cast<int>(error));
    }
    return error == os::kErrorSuccess;
}

}  // namespace

bool RegisterEventLogSource(const std::u16string& messageFile) {
    os::ScopedRegKey key;
    const os::WinError error = os::SystemRegistry().CreateKey(
        os::kHkeyLocalMachine, kEventSourceKey, os::kKeyAllAccess, key.out(), nullptr);
    if (error != os::kErrorSuccess) {
        WideTrace("RegCreateKeyEx false %d", static_cast<int>(error));
        return false;
    }
    const auto bytes = static_cast<std::uint32_t>((messageFile.size() + 1) * sizeof(char16_t));
    const std::uint32_t types = kEventTypesSupported;
    const bool file =
        SetValue(key.get(), u"EventMessageFile", os::kRegExpandSz, messageFile.c_str(), bytes);
    const bool supported = SetValue(key.get(), u"TypesSupported", os::kRegDword, &types, 4);
    return file && supported;
}

void RemoveEventLogSource() {
    os::ScopedRegKey application;
    if (os::SystemRegistry().OpenKey(os::kHkeyLocalMachine, kApplicationKey, os::kKeyAllAccess,
                                     application.out()) == os::kErrorSuccess) {
        os::SystemRegistry().DeleteKey(application.get(), kEventSourceName);
    }
}

}  // namespace kyt
