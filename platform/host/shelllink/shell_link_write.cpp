/*
 * Encodes a ShellLink as the bytes of a Windows .lnk file, or refuses it. EncodeShellLink checks
 * the target and the string lengths before anything is written, so the writers below have no
 * failure path of their own. They then append to one ByteWriter in file order: header, LinkInfo,
 * the optional strings, the terminal block. The header's flags announce which strings follow, so
 * FlagsFor and WriteString have to agree on what counts as absent.
 */
#include <limits>

#include "platform/host/shelllink/byte_io.h"
#include "platform/host/shelllink/link_layout.h"
#include "platform/host/shelllink/shell_link.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

// Needs a letter, a colon and a backslash, so network paths, bare names and drive-relative paths
// such as C:rel fail.
bool IsDrivePath(const std::u16string& path) {
    return path.size() >= 3 &&
           ((path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z')) &&
           path[1] == u':' && path[2] == u'\\';
}

// The format knows three show commands; any other value, such as 0 or 2, becomes kShowNormal.
uint32_t ShowCommandToStore(uint32_t show) {
    return show == kShowMaximized || show == kShowMinNoActive ? show : kShowNormal;
}

uint32_t FlagsFor(const ShellLink& link) {
    uint32_t flags = kLinkHasLinkInfo | kLinkIsUnicode;
    flags |= link.description.empty() ? 0 : kLinkHasName;
    flags |= link.relativePath.empty() ? 0 : kLinkHasRelativePath;
    flags |= link.workingDirectory.empty() ? 0 : kLinkHasWorkingDir;
    flags |= link.arguments.empty() ? 0 : kLinkHasArguments;
    flags |= link.iconLocation.empty() ? 0 : kLinkHasIconLocation;
    return flags;
}

void WriteHeader(ByteWriter& out, const ShellLink& link) {
    out.U32(kLinkHeaderSize);
    out.Bytes(kLinkClsid, sizeof kLinkClsid);
    out.U32(FlagsFor(link));
    out.U32(link.fileAttributes);
    out.U64(link.creationTime);
    out.U64(link.accessTime);
    out.U64(link.writeTime);
    out.U32(link.fileSize);
    // A negative index keeps its two's complement bits: -3 is stored as 0xFFFFFFFD.
    out.U32(static_cast<uint32_t>(link.iconIndex));
    out.U32(ShowCommandToStore(link.showCommand));
    out.U16(link.hotKey);
    out.U16(0);  // Reserved1..3
    out.U32(0);
    out.U32(0);
}

// Header, an empty-label VolumeID, the base path in 936 and in UTF-16, empty suffixes.
void WriteLinkInfo(ByteWriter& out, const ShellLink& link) {
    std::string ansiPath = Utf16ToAnsi(link.targetPath);
    uint32_t volumeOffset = kLinkInfoHeaderSizeUnicode;
    uint32_t volumeSize = kVolumeIdHeaderSize + 1;
    uint32_t baseOffset = volumeOffset + volumeSize;
    // Offsets count from the start of LinkInfo. For the target C:\a the volume is at 36, the base
    // path at 53, its suffix at 58, the UTF-16 base at 59 and its suffix at 69, for a total of 71.
    uint32_t suffixOffset = baseOffset + static_cast<uint32_t>(ansiPath.size() + 1);
    uint32_t baseUnicodeOffset = suffixOffset + 1;
    uint32_t suffixUnicodeOffset =
        baseUnicodeOffset + static_cast<uint32_t>(2 * (link.targetPath.size() + 1));
    uint32_t total = suffixUnicodeOffset + 2;

    out.U32(total);
    out.U32(kLinkInfoHeaderSizeUnicode);
    out.U32(kVolumeIdAndLocalBasePath);
    out.U32(volumeOffset);
    out.U32(baseOffset);
    out.U32(0);  // no CommonNetworkRelativeLink
    out.U32(suffixOffset);
    out.U32(baseUnicodeOffset);
    out.U32(suffixUnicodeOffset);
    out.U32(volumeSize);
    out.U32(link.driveType);
    out.U32(link.driveSerialNumber);
    out.U32(kVolumeIdHeaderSize);  // label right after the VolumeID header
    out.Ansi("");
    out.Ansi(ansiPath);
    out.Ansi("");
    out.Utf16(link.targetPath);
    // Utf16 adds no terminator, so one zero unit ends the base path and the next is the empty
    // suffix.
    out.U16(0);
    out.U16(0);
}

void WriteString(ByteWriter& out, const std::u16string& text) {
    if (!text.empty()) {
        out.U16(static_cast<uint16_t>(text.size()));
        out.Utf16(text);
    }
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeShellLink(const ShellLink& link) {
    if (!IsDrivePath(link.targetPath)) {
        return std::nullopt;
    }
    // The 16-bit counts in WriteString would wrap beyond 65535 units.
    for (const std::u16string* text : {&link.targetPath, &link.relativePath, &link.workingDirectory,
                                       &link.arguments, &link.description, &link.iconLocation}) {
        if (text->size() > std::numeric_limits<uint16_t>::max()) {
            return std::nullopt;
        }
    }
    ByteWriter out;
    WriteHeader(out, link);
    WriteLinkInfo(out, link);
    // StringData in the format's order.
    WriteString(out, link.description);
    WriteString(out, link.relativePath);
    WriteString(out, link.workingDirectory);
    WriteString(out, link.arguments);
    WriteString(out, link.iconLocation);
    out.U32(0);  // TerminalBlock
    return out.Take();
}

}  // namespace kyt::host
