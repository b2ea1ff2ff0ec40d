// Folder tests and removal of a folder's contents.
#include <vector>

#include "common/file.h"
#include "common/text.h"
#include "platform/files.h"

namespace kyt {

bool IsDirectoryPath(const std::u16string& path) {
    os::FileInfo info;
    return !path.empty() && os::Files().GetInfo(path, info) == os::kErrorSuccess &&
           (info.attributes & os::kAttributeDirectory) != 0;
}

bool FileExists(const std::u16string& path) {
    os::FileInfo info;
    return !path.empty() && os::Files().GetInfo(path, info) == os::kErrorSuccess;
}

bool EmptyFolder(const std::u16string& folder) {
    os::FileSystem& files = os::Files();
    std::vector<os::FolderEntry> entries;
    bool result = false;
    if (files.ListFolder(folder + u"\\*.*", entries) != os::kErrorSuccess) {
        return result;
    }
    for (const os::FolderEntry& entry : entries) {
        if (entry.name == u"." || entry.name == u"..") {
            continue;
        }
        std::u16string path = folder + u"\\" + entry.name;
        if ((entry.attributes & os::kAttributeDirectory) == 0) {
            result = files.RemoveFile(path) == os::kErrorSuccess;
        } else if (files.RemoveFolder(path) == os::kErrorSuccess) {
            result = true;
        } else if (EmptyFolder(path)) {
            result = files.RemoveFolder(path) == os::kErrorSuccess;
        }
    }
    return result;
}

bool CreateFolderPath(const std::u16string& path) {
    // Each leading part in turn ("C:", "C:\a", "C:\a\b"); failures of the parts that
    // already exist do not matter, only whether the whole path exists at the end.
    std::u16string prefix;
    for (const std::u16string& part : SplitWide(path, u"\\")) {
        prefix += prefix.empty() ? part : u"\\" + part;
        if (prefix.size() > 2) {
            os::Files().CreateFolder(prefix);
        }
    }
    return IsDirectoryPath(path);
}

}  // namespace kyt
