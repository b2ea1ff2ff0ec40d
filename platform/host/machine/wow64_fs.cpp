/*
 * Renames the System32 component of a split path when it lies directly under the machine's Windows
 * folder. SplitDrivePath calls RedirectSystemFolder after resolving "." and "..", so only plain
 * names are compared here. The switch is per thread, so one thread turning redirection off leaves
 * the others redirecting.
 */
#include "platform/host/machine/wow64_fs.h"

#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/machine.h"
#include "platform/utf8.h"

namespace kyt::os::host {
namespace {

thread_local bool t_redirectionDisabled = false;

// "C:\Windows" -> 'C' and {"Windows"}.
bool SplitWindowsFolder(const std::string& folder, char& letter,
                        std::vector<std::u16string>& parts) {
    if (folder.size() < 2 || folder[1] != ':') {
        return false;
    }
    letter = AsciiUpper(folder[0]);
    std::u16string rest = Utf8ToUtf16(std::string_view(folder).substr(2));
    std::size_t i = 0;
    while (i < rest.size()) {
        std::size_t end = rest.find_first_of(u"\\/", i);
        end = end == std::u16string::npos ? rest.size() : end;
        // Repeated or leading separators give an empty range, which is skipped.
        if (end > i) {
            parts.push_back(rest.substr(i, end - i));
        }
        i = end + 1;
    }
    return true;
}

}  // namespace

bool FsRedirectionDisabled() {
    return t_redirectionDisabled;
}

void SetFsRedirectionDisabled(bool disabled) {
    t_redirectionDisabled = disabled;
}

void RedirectSystemFolder(const Machine& machine, char letter, std::vector<std::u16string>& parts) {
    if (t_redirectionDisabled || machine.Settings().processorWidth != 64) {
        return;
    }
    char windowsLetter = 0;
    std::vector<std::u16string> windows;
    // The path needs at least one component beyond the Windows folder, which also keeps both
    // indexings below in range. With "C:\Windows", {"windows", "system32", "a.dll"} becomes
    // {"windows", "SysWOW64", "a.dll"}.
    if (!SplitWindowsFolder(machine.Settings().windowsFolder, windowsLetter, windows) ||
        windowsLetter != letter || parts.size() <= windows.size()) {
        return;
    }
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (!EqualsIgnoringAsciiCase(parts[i], windows[i])) {
            return;
        }
    }
    if (EqualsIgnoringAsciiCase(parts[windows.size()], u"System32")) {
        parts[windows.size()] = u"SysWOW64";
    }
}

}  // namespace kyt::os::host
