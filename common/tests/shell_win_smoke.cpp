// Windows smoke program of the shell and system information helpers: links them with
// the win32 seam (shell, COM, version and volume calls) and exercises them on a real
// (or Wine) machine; exit code 0 when every check holds. No dialog is opened.
#include <cstdio>
#include <string>

#include "common/file.h"
#include "common/shell_helpers.h"
#include "common/tests/smoke_check.h"
#include "platform/msgbox.h"

namespace {

using kyt::smoke::Check;
using kyt::smoke::failures;

bool EndsWith(const std::u16string& text, char16_t c) {
    return !text.empty() && text.back() == c;
}

}  // namespace

int main() {
    std::u16string folder = kyt::GetModuleFolder();
    Check(EndsWith(folder, u'\\'), "GetModuleFolder");
    Check(!kyt::GetSystemFolder().empty(), "GetSystemFolder");
    std::u16string link = folder + u"smoke.lnk";
    Check(kyt::CreateShortcut(kyt::GetModulePath(), link, kyt::GetModulePath()), "CreateShortcut");
    Check(kyt::CreateShortcut(kyt::GetModulePath(), link, u""), "CreateShortcut replaces");
    std::int32_t mb = -1;
    kyt::GetDiskFreeMB(folder.substr(0, 3), mb);
    Check(mb >= 0, "GetDiskFreeMB");
    std::u16string version;
    Check(!kyt::GetFileVersionString(link, version), "GetFileVersionString of a link");
    Check(!kyt::GetDeviceDriveMap().empty(), "GetDeviceDriveMap");
    std::u16string image;
    Check(!kyt::GetServiceImagePath(u"KytNoSuchService", image), "GetServiceImagePath");
    // Only linked: a box would wait for a person.
    kyt::os::MessageBoxes& boxes = kyt::os::Boxes();
    static_cast<void>(boxes);
    std::printf("%d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
