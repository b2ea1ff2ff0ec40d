// Conversions between FUSE paths, device paths and image paths.
#include "driver/host/device_paths.h"

#include <algorithm>

#include "driver/core/core.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ForbiddenInNames(unsigned char c) {
    return c < 0x20 || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
}

// UTF-8 with Windows' separators and every forbidden character as "?" (UTF-8 keeps ASCII
// bytes for ASCII characters only, so bytes can be looked at one by one).
std::string WindowsCharacters(std::string_view utf8, bool path, bool* forbidden) {
    std::string out(utf8);
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (path && c == '/') {
            c = '\\';
        } else if (ForbiddenInNames(byte) || c == '/') {
            c = '?';
            *forbidden = true;
        }
    }
    return out;
}

WindowsText WindowsFormOf(std::string_view utf8, bool path) {
    bool forbidden = false;
    std::string text = WindowsCharacters(utf8, path, &forbidden);
    WindowsText result;
    result.form = forbidden ? core::kNameForbiddenCharacter : core::kNameExact;
    if (IsAscii(text)) {
        result.ansi = std::move(text);  // ASCII is the same in 936
        return result;
    }
    result.ansi = host::Utf16ToAnsi(host::Utf8ToUtf16(text));
    // Both directions put '?' for what they cannot carry; a round trip shows it.
    if (host::Utf16ToUtf8(host::AnsiToUtf16(result.ansi)) != text) {
        result.form = core::kNameNoAnsiForm;
    }
    return result;
}

}  // namespace

WindowsText WindowsPathOf(std::string_view utf8Path) {
    return WindowsFormOf(utf8Path, true);
}

WindowsText WindowsNameOf(std::string_view utf8Name) {
    return WindowsFormOf(utf8Name, false);
}

WindowsText DeviceName(const AttachedDrive& drive, std::string_view fusePath) {
    WindowsText name = WindowsPathOf(fusePath == "/" ? std::string_view() : fusePath);
    name.ansi.insert(0, drive.device);
    return name;
}

WindowsTarget RenameTargetOf(const AttachedDrive& drive, std::string_view fusePath) {
    bool forbidden = false;
    const std::string win =
        std::string("\\??\\") + drive.letter + ":" + WindowsCharacters(fusePath, true, &forbidden);
    WindowsTarget target;
    target.units = host::Utf8ToUtf16(win);
    target.form = WindowsPathOf(fusePath).form;
    return target;
}

std::u16string ImageDevicePath(const std::vector<AttachedDrive>& drives,
                               std::string_view hostPath) {
    const AttachedDrive* best = nullptr;
    for (const AttachedDrive& drive : drives) {
        const std::string& dir = drive.directory;
        bool inside = hostPath.size() > dir.size() && hostPath.substr(0, dir.size()) == dir &&
                      hostPath[dir.size()] == '/';
        if (inside && (best == nullptr || dir.size() > best->directory.size())) {
            best = &drive;
        }
    }
    bool forbidden = false;
    if (best == nullptr) {
        return host::Utf8ToUtf16("\\??\\unix" + WindowsCharacters(hostPath, true, &forbidden));
    }
    return host::Utf8ToUtf16(
        best->device +
        WindowsCharacters(hostPath.substr(best->directory.size()), true, &forbidden));
}

}  // namespace kyt::hostdrv
