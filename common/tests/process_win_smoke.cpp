// Windows smoke program of the process helpers and the registry area: links them with
// the win32 seam and exercises them on a real (or Wine) machine; exit code 0 when every
// check holds. It changes nothing but one value under HKCU\Software\KytSmoke.
#include <cstdio>
#include <string>

#include "common/process_helpers.h"
#include "common/shell_helpers.h"
#include "common/tests/smoke_check.h"
#include "platform/registry.h"

namespace {

using kyt::smoke::Check;
using kyt::smoke::failures;

void Registry() {
    kyt::os::Registry& reg = kyt::os::SystemRegistry();
    kyt::os::ScopedRegKey key;
    Check(reg.CreateKey(kyt::os::kHkeyCurrentUser, u"Software\\KytSmoke", kyt::os::kKeyAllAccess,
                        key.out(), nullptr) == kyt::os::kErrorSuccess,
          "RegCreateKeyExW");
    const char text[] = "370020";
    Check(reg.SetValueA(key.get(), "Altitude", kyt::os::kRegSz, text, sizeof text) ==
              kyt::os::kErrorSuccess,
          "RegSetValueExA");
    char16_t wide[16] = {};
    std::uint32_t size = sizeof wide - 2;
    Check(reg.QueryValue(key.get(), u"Altitude", nullptr, wide, &size) == kyt::os::kErrorSuccess &&
              std::u16string(wide) == u"370020",
          "RegQueryValueExW");
    Check(reg.DeleteValue(key.get(), u"Altitude") == kyt::os::kErrorSuccess, "RegDeleteValueW");
}

}  // namespace

int main() {
    Registry();
    const std::u16string self = kyt::GetModulePath();
    const std::u16string name = self.substr(self.find_last_of(u'\\') + 1);
    std::uint32_t pid = 0;
    Check(kyt::GetPidByName(name, pid) && pid != 0, "GetPidByName of itself");
    kyt::Wow64FsRedirection redirection;
    if (kyt::IsWow64()) {
        Check(redirection.Init(), "Wow64FsRedirection Init");
        Check(redirection.Disable() && redirection.Revert(), "Wow64FsRedirection Disable/Revert");
    }
    redirection.Free();
    kyt::EnableDebugPrivilege();  // either answer is right; it must not fail to link or run
    std::printf("%s\n", failures == 0 ? "ok" : "failed");
    return failures == 0 ? 0 : 1;
}
