// Windows path -> host path on the machine's drives.
#include <dirent.h>
#include <sys/stat.h>

#include <memory>

#include "platform/host/machine/ascii_case.h"
#include "platform/host/machine/machine.h"
#include "platform/host/machine/path_map.h"
#include "platform/host/machine/wow64_fs.h"
#include "platform/utf8.h"

namespace kyt::os::host {
namespace {

bool IsSlash(char16_t c) {
    return c == u'\\' || c == u'/';
}

// Characters Windows refuses in a file name.
bool IsValidName(std::u16string_view name, bool wildcards) {
    for (char16_t c : name) {
        if (c < 0x20 || c == u'<' || c == u'>' || c == u':' || c == u'"' || c == u'|') {
            return false;
        }
        if (!wildcards && (c == u'*' || c == u'?')) {
            return false;
        }
    }
    return true;
}

// Windows drops the trailing periods and blanks of a path's last component ("a.txt. "
// names "a.txt") and the one period that ends any other ("Soft.\\a" is "Soft\\a"); a
// "\\?\" path and a wildcard pattern are taken as written.
std::u16string_view WithoutTrailingDots(std::u16string_view part, bool last) {
    if (!last) {
        bool single = part.size() >= 2 && part.back() == u'.' && part[part.size() - 2] != u'.';
        return single ? part.substr(0, part.size() - 1) : part;
    }
    while (!part.empty() && (part.back() == u'.' || part.back() == u' ')) {
        part.remove_suffix(1);
    }
    return part;
}

// Splits the part after "X:" into components, resolving "." and "..".
bool Components(std::u16string_view rest, bool wildcards, bool literal,
                std::vector<std::u16string>& parts) {
    std::size_t i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && IsSlash(rest[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < rest.size() && !IsSlash(rest[end])) {
            ++end;
        }
        std::u16string_view part = rest.substr(i, end - i);
        bool last = end >= rest.size();
        i = end;
        if (part.empty() || part == u".") {
            continue;
        }
        if (part == u"..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        if (!(last && wildcards) && !literal && (part = WithoutTrailingDots(part, last)).empty()) {
            continue;
        }
        if (!IsValidName(part, wildcards && last)) {
            return false;
        }
        parts.emplace_back(part);
    }
    return true;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name of `folder` equal to `name` ignoring ASCII case; the smallest in byte
// order when several are, so the choice does not depend on the listing order.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return false;
    }
    bool any = false;
    while (dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (EqualsIgnoringAsciiCase(candidate, name) && (!any || candidate < found)) {
            found = candidate;
            any = true;
        }
    }
    return any;
}

}  // namespace

WinError SplitDrivePath(const Machine& machine, std::u16string_view windowsPath, bool wildcards,
                        DrivePath& path) {
    bool literal = windowsPath.size() >= 4 && windowsPath.substr(0, 4) == u"\\\\?\\";
    if (literal) {
        windowsPath.remove_prefix(4);
    }
    if (windowsPath.size() < 2 || windowsPath[1] != u':' || windowsPath[0] > 0x7F ||
        (windowsPath.size() > 2 && !IsSlash(windowsPath[2]))) {
        return kErrorPathNotFound;
    }
    const Drive* drive = machine.FindDrive(static_cast<char>(windowsPath[0]));
    std::vector<std::u16string> parts;
    if (drive == nullptr) {
        return kErrorPathNotFound;
    }
    if (!Components(windowsPath.substr(2), wildcards, literal, parts)) {
        return kErrorInvalidName;
    }
    RedirectSystemFolder(machine, drive->letter, parts);
    path.directory = drive->directory;
    path.names.clear();
    for (const std::u16string& part : parts) {
        path.names.push_back(Utf16ToUtf8(part));
    }
    return kErrorSuccess;
}

std::string PathAsWritten(const DrivePath& path) {
    std::string hostPath = path.directory;
    for (const std::string& name : path.names) {
        hostPath += '/';
        hostPath += name;
    }
    return hostPath;
}

std::string ResolveDrivePath(const DrivePath& path) {
    // One look at the whole path settles the usual case: when it exists as written, so
    // does every component, and the walk below would keep each one as written.
    std::string exact = PathAsWritten(path);
    if (path.names.empty() || Exists(exact)) {
        return exact;
    }
    std::string hostPath = path.directory;
    bool resolving = true;
    for (const std::string& name : path.names) {
        std::string other;
        if (resolving && !Exists(hostPath + "/" + name)) {
            resolving = FindIgnoringCase(hostPath, name, other);
        }
        hostPath += '/';
        hostPath += other.empty() ? name : other;
    }
    return hostPath;
}

WinError Machine::MapPath(std::u16string_view path, std::string& hostPath, bool wildcards) const {
    DrivePath parts;
    WinError error = SplitDrivePath(*this, path, wildcards, parts);
    if (error == kErrorSuccess) {
        hostPath = ResolveDrivePath(parts);
    }
    return error;
}

}  // namespace kyt::os::host
