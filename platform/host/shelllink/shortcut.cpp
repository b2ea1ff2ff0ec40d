/*
 * Builds the ShellLink for a new shortcut, including the path from the link's folder to its
 * target. Paths are split at backslashes, the shared leading folders are dropped, and the rest is
 * joined again behind "." or a run of "..".
 */
#include <vector>

#include "platform/host/shelllink/shell_link.h"

namespace kyt::host {
namespace {

// Folds ASCII letters only; other characters must match exactly.
char16_t Fold(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

bool SamePart(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::u16string> Parts(const std::u16string& path) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        end = end == std::u16string::npos ? path.size() : end;
        // Skips empty parts, so doubled or trailing backslashes don't matter.
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::u16string RelativeLinkPath(const std::u16string& linkPath, const std::u16string& targetPath) {
    std::vector<std::u16string> from = Parts(linkPath);
    std::vector<std::u16string> to = Parts(targetPath);
    // No relative path exists between different drives, or when the first part isn't a drive such
    // as "C:".
    if (from.empty() || to.empty() || !SamePart(from[0], to[0]) || from[0].size() != 2 ||
        from[0][1] != u':') {
        return {};
    }
    from.pop_back();  // the link's own name
    size_t common = 0;
    // The bound on `to` keeps the target's file name out of the match, so it is still appended
    // below.
    while (common < from.size() && common + 1 < to.size() && SamePart(from[common], to[common])) {
        ++common;
    }
    // From C:\A\B\x.lnk to C:\C\t.exe only "C:" is shared, which gives ..\..\C\t.exe.
    std::u16string relative = common == from.size() ? u"." : u"";
    for (size_t i = common; i < from.size(); ++i) {
        relative += relative.empty() ? u".." : u"\\..";
    }
    for (size_t i = common; i < to.size(); ++i) {
        relative += u"\\" + to[i];
    }
    return relative;
}

ShellLink MakeShortcut(const std::u16string& targetPath, const std::u16string& shortcutPath,
                       const std::u16string& iconPath) {
    ShellLink link;
    link.targetPath = targetPath;
    link.relativePath = RelativeLinkPath(shortcutPath, targetPath);
    link.workingDirectory.clear();
    link.iconLocation = iconPath;
    link.iconIndex = 0;
    link.showCommand = 0;  // SW_HIDE, stored as SW_SHOWNORMAL (see the header)
    return link;
}

}  // namespace kyt::host
