// Windows volumes: GetLogicalDriveStringsA and QueryDosDeviceA.
#include <windows.h>

#include "platform/volumes.h"

namespace kyt::os {
namespace {

class Win32Volumes final : public Volumes {
  public:
    WinError DriveStrings(std::string& list) override {
        list.clear();
        DWORD need = GetLogicalDriveStringsA(0, nullptr);
        if (need == 0) {
            return GetLastError();
        }
        std::string buffer(need, '\0');
        DWORD n = GetLogicalDriveStringsA(need, buffer.data());
        // On success the count leaves out the final zero, so it is below need. A count of need or
        // more means that the list grew between the two calls.
        if (n == 0 || n >= need) {
            return n == 0 ? GetLastError() : kErrorInsufficientBuffer;
        }
        list.assign(buffer.data(), n);
        return kErrorSuccess;
    }

    WinError DosDeviceTargets(std::string_view name, std::vector<std::string>& targets) override {
        targets.clear();
        // A string_view need not end in a zero, which the API requires, so the name is copied.
        std::string device(name);
        char buffer[4096];
        DWORD n = QueryDosDeviceA(device.c_str(), buffer, sizeof buffer);
        if (n == 0) {
            return GetLastError();
        }
        // A list of zero-ended texts, ended by one more zero.
        for (DWORD i = 0; i < n && buffer[i] != '\0';) {
            std::string target(buffer + i);
            // Steps over the text and its zero to the next one.
            i += static_cast<DWORD>(target.size()) + 1;
            targets.push_back(std::move(target));
        }
        return kErrorSuccess;
    }
};

}  // namespace

template <>
Volumes& DefaultArea<Volumes>() {
    static Win32Volumes volumes;
    return volumes;
}

}  // namespace kyt::os
