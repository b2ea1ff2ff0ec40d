// Conversions between FUSE paths, device paths and image paths.
#include "driver/host/device_paths.h"

#include <algorithm>

#include "driver/core/core.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

// The cast matters where char is signed: a byte such as 0xB0 would be negative there and pass as
// below 0x80. Empty text counts as ASCII.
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
std::string WindowsCharacters(std::string_view utf8Path, bool* forbidden) {
    std::string out(utf8Path);
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        } else if (ForbiddenInNames(static_cast<unsigned char>(c))) {
            c = '?';
            *forbidden = true;
        }
    }
    return out;
}

// 936 with "?" for what it cannot carry; false when a character had no form.
bool To936(const std::string& utf8, std::string* ansi) {
    if (IsAscii(utf8)) {
        *ansi = utf8;  // ASCII is the same in 936
        return true;
    }
    *ansi = host::Utf16ToAnsi(host::Utf8ToUtf16(utf8));
    // Both directions put '?' for what they cannot carry; a round trip shows it.
    return host::Utf16ToUtf8(host::AnsiToUtf16(*ansi)) == utf8;
}

}  // namespace

WindowsText WindowsPathOf(std::string_view utf8Path) {
    bool forbidden = false;
    const std::string text = WindowsCharacters(utf8Path, &forbidden);
    WindowsText result;
    if (!To936(text, &result.ansi)) {
        result.form = core::kNameNoAnsiForm;
    } else {
        result.form = forbidden ? core::kNameForbiddenCharacter : core::kNameExact;
    }
    return result;
}

std::string ShortNameOf(std::string_view comm) {
    std::string text(comm);
    for (char& c : text) {
        if (c == '|' || static_cast<unsigned char>(c) < 0x20) {
            c = '?';
        }
    }
    std::string ansi;
    To936(text, &ansi);
    return ansi;
}

WindowsText DeviceName(const AttachedDrive& drive, std::string_view fusePath) {
    WindowsText name = WindowsPathOf(fusePath == "/" ? std::string_view() : fusePath);
    name.ansi.insert(0, drive.device);
    return name;
}

WindowsTarget RenameTargetOf(const AttachedDrive& drive, std::string_view fusePath) {
    bool forbidden = false;
    const std::string win =
        std::string("\\??\\") + drive.letter + ":" + WindowsCharacters(fusePath, &forbidden);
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
        return host::Utf8ToUtf16("\\??\\unix" + WindowsCharacters(hostPath, &forbidden));
    }
    return host::Utf8ToUtf16(
        best->device + WindowsCharacters(hostPath.substr(best->directory.size()), &forbidden));
}

}  // namespace kyt::hostdrv
