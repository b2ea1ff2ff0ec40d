// The shell's folders.
#include "common/shell_helpers.h"
#include "platform/shell.h"

namespace kyt {
namespace {

// A failed lookup turns into an empty text here: `path` is returned on success alone, so whatever
// a failing call left in it is dropped. Test for empty before appending a file name, or the result
// has no folder.
std::u16string FolderOrEmpty(os::SpecialFolder folder) {
    std::u16string path;
    return os::SystemShell().FolderPath(folder, path) == os::kErrorSuccess ? path
                                                                           : std::u16string();
}

}  // namespace

std::u16string GetDesktopFolder() {
    return FolderOrEmpty(os::SpecialFolder::kDesktop);
}

std::u16string GetCommonDesktopFolder() {
    return FolderOrEmpty(os::SpecialFolder::kCommonDesktop);
}

std::u16string GetCommonProgramsFolder() {
    return FolderOrEmpty(os::SpecialFolder::kCommonPrograms);
}

std::u16string GetSystemFolder() {
    return FolderOrEmpty(os::SpecialFolder::kSystem);
}

}  // namespace kyt
