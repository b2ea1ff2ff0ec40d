// The running program's own path and folder.
#include "common/shell_helpers.h"
#include "platform/processes.h"

namespace kyt {

std::u16string GetModulePath() {
    std::u16string path;
    return os::SystemProcesses().ModulePath(path) == os::kErrorSuccess ? path : std::u16string();
}

std::u16string GetModuleFolder() {
    std::u16string path = GetModulePath();
    std::size_t slash = path.find_last_of(u'\\');
    // Keeps the backslash, so "C:\a\b.exe" gives "C:\a\" and a file name can be appended directly.
    // A failed path lookup also ends up as an empty string.
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

}  // namespace kyt
