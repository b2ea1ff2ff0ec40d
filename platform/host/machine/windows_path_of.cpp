/*
 * Translates file names in both directions between the host and the machine's programs.
 * WindowsPathOf resolves links in the file and in the drive directories before comparing them,
 * then takes the longest directory that contains the file. ProgramHostPath recognises the
 * pseudo-root prefix WindowsPathOf writes and undoes it, leaving other paths to Machine::MapPath.
 */
#include "platform/host/machine/windows_path_of.h"

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/host/machine/machine.h"
#include "platform/utf8.h"

namespace kyt::os::host {
namespace {

constexpr std::u16string_view kUnixRoot = u"\\\\?\\unix\\";

// realpath fails for a path that does not exist; the path then stands as given, links unresolved.
std::string RealPath(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(path.c_str(), nullptr), std::free);
    return real ? std::string(real.get()) : path;
}

// The rest of `path` below `folder` ("" for the folder itself), or false.
bool Below(const std::string& path, const std::string& folder, std::string& rest) {
    if (path.compare(0, folder.size(), folder) != 0) {
        return false;
    }
    rest = path.substr(folder.size());
    // A shared prefix is not enough: "/srv/cd" starts with "/srv/c", but the rest "d" has no
    // leading slash, so it is not below it.
    return rest.empty() || rest[0] == '/' || folder == "/";
}

std::u16string Backslashed(const std::string& path) {
    std::u16string wide = Utf8ToUtf16(path);
    for (char16_t& c : wide) {
        c = c == u'/' ? u'\\' : c;
    }
    return wide;
}

}  // namespace

std::u16string WindowsPathOf(const Machine& machine, const std::string& hostPath) {
    const std::string real = RealPath(hostPath);
    const Drive* best = nullptr;
    std::string bestRest;
    std::size_t bestDepth = 0;
    for (const Drive& drive : machine.Settings().drives) {
        const std::string folder = RealPath(drive.directory);
        std::string rest;
        if (Below(real, folder, rest) && (best == nullptr || folder.size() > bestDepth)) {
            best = &drive;
            bestRest = rest;
            bestDepth = folder.size();
        }
    }
    if (best == nullptr) {
        std::u16string path(kUnixRoot);
        // The prefix already ends in a backslash, so the leading slash is dropped here;
        // ProgramHostPath puts it back.
        return path + Backslashed(real.empty() || real[0] != '/' ? real : real.substr(1));
    }
    std::u16string path{static_cast<char16_t>(best->letter), u':'};
    return path + (bestRest.empty() ? u"\\" : Backslashed(bestRest));
}

WinError ProgramHostPath(const Machine& machine, const std::u16string& windowsPath,
                         std::string& hostPath) {
    // The bare prefix with nothing after it goes to MapPath, which refuses it as no drive path.
    if (windowsPath.size() <= kUnixRoot.size() ||
        windowsPath.compare(0, kUnixRoot.size(), kUnixRoot) != 0) {
        return machine.MapPath(windowsPath, hostPath);
    }
    hostPath = "/" + Utf16ToUtf8(std::u16string_view(windowsPath).substr(kUnixRoot.size()));
    for (char& c : hostPath) {
        c = c == '\\' ? '/' : c;
    }
    return kErrorSuccess;
}

}  // namespace kyt::os::host
