/*
 * Forms a full path from text alone, without looking at the disk. The name is first joined to the
 * current folder, then the result is cut at its backslashes and rebuilt part by part. Slashes are
 * turned into backslashes before the join, so the later steps test for a single separator.
 */
#include "platform/host/batch/windows_path.h"

#include <vector>

namespace kyt::host {
namespace {

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool HasDrive(const std::u16string& path) {
    return path.size() >= 2 && IsLetter(path[0]) && path[1] == u':';
}

// "/" counts as "\".
std::u16string Backslashed(std::u16string path) {
    for (char16_t& c : path) {
        if (c == u'/') {
            c = u'\\';
        }
    }
    return path;
}

// The name taken in `folder`, unless it names its own drive or server.
std::u16string JoinWithFolder(const std::u16string& name, const std::u16string& folder) {
    if (name.rfind(u"\\\\", 0) == 0) {
        return name;  // UNC
    }
    if (HasDrive(name)) {
        // D:rel.txt becomes D:\rel.txt: a drive without a backslash means that drive's root,
        // whatever the current folder is.
        return name.size() > 2 && name[2] == u'\\' ? name
                                                   : name.substr(0, 2) + u"\\" + name.substr(2);
    }
    if (!name.empty() && name[0] == u'\\') {
        return (HasDrive(folder) ? folder.substr(0, 2) : std::u16string()) + name;
    }
    return folder + u"\\" + name;
}

// The two dot names are spared because trimming would empty them and lose the step up. A part such
// as "..." does become empty, and the caller drops it.
std::u16string TrimPart(std::u16string part) {
    if (part == u"." || part == u"..") {
        return part;
    }
    while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) {
        part.pop_back();
    }
    return part;
}

}  // namespace

std::u16string FullWindowsPath(const std::u16string& name, const std::u16string& currentDirectory) {
    const std::u16string path = JoinWithFolder(Backslashed(name), Backslashed(currentDirectory));
    bool unc = path.rfind(u"\\\\", 0) == 0;
    size_t rootParts = unc ? 2 : 1;  // server and share, or the drive
    std::vector<std::u16string> parts;
    size_t start = unc ? 2 : 0;
    // Equality lets a path that ends in a backslash yield one last empty part, which is dropped
    // below.
    while (start <= path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = path.size();
        }
        std::u16string part = TrimPart(path.substr(start, end - start));
        if (part == u"..") {
            // For ..\..\x in C:\Kyt the first step removes Kyt; the second finds only the drive
            // left and changes nothing.
            if (parts.size() > rootParts) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != u".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::u16string out = unc ? u"\\\\" : u"";
    for (size_t i = 0; i < parts.size(); ++i) {
        out += (i == 0 ? u"" : u"\\") + parts[i];
    }
    if (parts.size() == rootParts && !unc) {
        out += u"\\";  // "C:" alone is the root folder "C:\"
    }
    return out;
}

}  // namespace kyt::host
