// Shortcut files and the folder chooser.
#include "common/file.h"
#include "common/shell_helpers.h"
#include "platform/shell.h"

namespace kyt {
namespace {

// BIF_RETURNONLYFSDIRS | BIF_DONTGOBELOWDOMAIN | BIF_NEWDIALOGSTYLE
constexpr std::uint32_t kChooserFlags = 0x43;

}  // namespace

// Nothing is checked beforehand, neither that `target` exists nor that the paths are filled in;
// the result is SaveLink's outcome alone.
bool CreateShortcut(const std::u16string& target, const std::u16string& shortcutPath,
                    const std::u16string& iconPath) {
    os::LinkFields link;
    link.target = target;
    link.workingDirectory.clear();
    link.iconPath = iconPath;
    link.iconIndex = 0;
    link.showCommand = 0;
    return os::SystemShell().SaveLink(shortcutPath, link) == os::kErrorSuccess;
}

bool ChooseFolder(const std::u16string& root, const std::u16string& selection,
                  std::u16string& chosen) {
    os::FolderRequest request;
    // A root that is missing or is a plain file is swapped for an empty text, so an outdated path
    // still opens the chooser.
    request.root = IsDirectoryPath(root) ? root : std::u16string();
    request.title = u"选择目录";
    request.selection = selection;
    request.flags = kChooserFlags;
    // The answer goes to a local first, so `chosen` keeps its old value when the call reports no
    // success.
    std::u16string path;
    if (os::SystemShell().BrowseForFolder(request, path) != os::kErrorSuccess) {
        return false;
    }
    chosen = path;
    return true;
}

}  // namespace kyt
