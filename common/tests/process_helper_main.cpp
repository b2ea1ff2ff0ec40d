// A program of the host machine for the process helpers' end-to-end tests. Programs are
// started without arguments (LaunchProgram, the "runas" verb), so its file name says
// what it does:
//   Elevate*    EnsureAdministrator, then "<its path>.txt": "admin=A debug=D"
//   RegWrite*   writes the registry values the installer writes, in both views
//   Uninstall*  the uninstaller's last steps: appends the self-removal batch to
//               "Uninstall.BAT" beside itself, starts it, and ends half a second later
//               with 0 when its program file is still there (5 when it is already gone)
//   anything    waits until it is terminated (at most a minute)
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/file.h"
#include "common/process_helpers.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/text_codec.h"

namespace {

using namespace kyt;

bool StartsWith(const std::u16string& name, std::u16string_view prefix) {
    return name.compare(0, prefix.size(), prefix) == 0;
}

int Elevate(const std::u16string& self) {
    EnsureAdministrator();
    std::string text = "admin=" + std::to_string(os::SystemProcesses().IsAdministrator()) +
                       " debug=" + std::to_string(EnableDebugPrivilege());
    return WriteFileData(self + u".txt", text.data(), static_cast<std::uint32_t>(text.size()),
                         false)
               ? 0
               : 2;
}

int RegWrite() {
    os::Registry& reg = os::SystemRegistry();
    os::ScopedRegKey entry;
    if (reg.CreateKey(os::kHkeyLocalMachine,
                      u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KytGuard",
                      os::kKeyAllAccess | os::kKeyWow64_64Key, entry.out(),
                      nullptr) != os::kErrorSuccess) {
        return 2;
    }
    const std::u16string name = u"Kyt·vidoz[免费版]";
    std::vector<char16_t> data(name.begin(), name.end());
    data.push_back(u'\0');
    os::ScopedRegKey instance;
    const std::string altitude = "370020";
    const std::uint32_t flags = 0;
    bool ok =
        reg.SetValue(entry.get(), u"DisplayName", os::kRegSz, data.data(),
                     static_cast<std::uint32_t>(data.size() * 2)) == os::kErrorSuccess &&
        reg.CreateKeyA(
            os::kHkeyLocalMachine,
            "SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances\\KytGuard Instance",
            os::kKeyAllAccess, instance.out(), nullptr) == os::kErrorSuccess &&
        reg.SetValueA(instance.get(), "Altitude", os::kRegSz, altitude.c_str(),
                      static_cast<std::uint32_t>(altitude.size() + 1)) == os::kErrorSuccess &&
        reg.SetValueA(instance.get(), "Flags", os::kRegDword, &flags, 4) == os::kErrorSuccess &&
        reg.FlushKey(instance.get()) == os::kErrorSuccess;
    return ok ? 0 : 3;
}

int Uninstall(const std::u16string& self) {
    const std::u16string folder = GetModuleFolder();
    std::string p;
    os::Text().FromWide(os::Text().AnsiCodePage(), self, p);
    const std::string script = "@echo off\r\n:start\r\n\tif not exist \"" + p +
                               "\" goto done\r\n\tdel /f /q \"" + p +
                               "\"\r\ngoto start\r\n:done\r\n\tdel /f /q %0";
    WriteFileData(folder + u"Uninstall.BAT", script.data(),
                  static_cast<std::uint32_t>(script.size()), true);
    LaunchProgram(folder + u"Uninstall.bat");
    ::usleep(500 * 1000);
    return FileExists(self) ? 0 : 5;
}

}  // namespace

int main() {
    const std::u16string self = GetModulePath();
    const std::u16string name = self.substr(self.find_last_of(u'\\') + 1);
    if (StartsWith(name, u"Elevate")) {
        return Elevate(self);
    }
    if (StartsWith(name, u"RegWrite")) {
        return RegWrite();
    }
    if (StartsWith(name, u"Uninstall")) {
        return Uninstall(self);
    }
    for (int i = 0; i < 600; ++i) {
        ::usleep(100 * 1000);
    }
    return 4;
}
