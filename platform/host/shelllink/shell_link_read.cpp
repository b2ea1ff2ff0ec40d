/*
 * Decodes a shell link from memory, taking its parts in file order: header, optional ID list,
 * optional LinkInfo, strings and extra data. One ByteReader moves through them all, and the flags
 * read from the header decide which optional parts are expected. Each part must therefore consume
 * exactly its own bytes, or the next would start in the wrong place. Any part that fails makes the
 * whole decode return nothing.
 */
#include <cstring>

#include "platform/host/shelllink/byte_io.h"
#include "platform/host/shelllink/link_layout.h"
#include "platform/host/shelllink/shell_link.h"
#include "platform/host/text/text_codec.h"

namespace kyt::host {
namespace {

// A block of the file that offsets inside it are taken relative to.
struct Block {
    const uint8_t* data;
    size_t size;
};

// NUL-terminated 936 text at offset, wholly inside the block.
bool AnsiAt(Block block, uint32_t offset, std::u16string& out) {
    // This keeps the subtraction below from wrapping and leaves memchr at least one byte to
    // search.
    if (offset >= block.size) {
        return false;
    }
    const void* end = std::memchr(block.data + offset, 0, block.size - offset);
    if (end == nullptr) {
        return false;
    }
    const char* start = reinterpret_cast<const char*>(block.data + offset);
    out =
        AnsiToUtf16(std::string(start, static_cast<size_t>(static_cast<const char*>(end) - start)));
    return true;
}

// Reads UTF-16 up to a zero unit and fails when the block ends first. The loop needs both bytes of
// a unit, so a lone last byte is not read.
bool Utf16At(Block block, uint32_t offset, std::u16string& out) {
    out.clear();
    for (size_t at = offset; at + 1 < block.size; at += 2) {
        char16_t c = static_cast<char16_t>(block.data[at] | (block.data[at + 1] << 8));
        if (c == 0) {
            return true;
        }
        out += c;
    }
    return false;
}

// Reads the fixed header field by field. The reserved fields are read only to move on to byte 76
// (0x4C), where the next part begins.
bool ReadHeader(ByteReader& in, ShellLink& link) {
    uint32_t headerSize = 0;
    const uint8_t* clsid = nullptr;
    uint32_t iconIndex = 0;
    uint16_t reserved1 = 0;
    uint32_t reserved2 = 0;
    uint32_t reserved3 = 0;
    if (!in.U32(headerSize) || headerSize != kLinkHeaderSize || !in.Bytes(16, clsid) ||
        std::memcmp(clsid, kLinkClsid, 16) != 0 || !in.U32(link.linkFlags) ||
        !in.U32(link.fileAttributes) || !in.U64(link.creationTime) || !in.U64(link.accessTime) ||
        !in.U64(link.writeTime) || !in.U32(link.fileSize) || !in.U32(iconIndex) ||
        !in.U32(link.showCommand) || !in.U16(link.hotKey) || !in.U16(reserved1) ||
        !in.U32(reserved2) || !in.U32(reserved3)) {
        return false;
    }
    link.iconIndex = static_cast<int32_t>(iconIndex);
    return true;
}

// The IDList is skipped, but only when its items exactly fill it up to the terminal.
bool SkipIdList(ByteReader& in) {
    uint16_t listSize = 0;
    const uint8_t* list = nullptr;
    if (!in.U16(listSize) || !in.Bytes(listSize, list)) {
        return false;
    }
    ByteReader items(list, listSize);
    // An item's size includes its own two bytes. In a 7-byte list, an item of size 5 skips 3 more
    // bytes, then the zero size ends the list with nothing left. A size of 1 is refused, as
    // subtracting 2 would wrap.
    for (uint16_t itemSize = 0; items.U16(itemSize);) {
        if (itemSize == 0) {
            return items.Left() == 0;
        }
        if (itemSize < 2 || !items.Skip(itemSize - 2u)) {
            return false;
        }
    }
    return false;
}

// Builds the target from a local base path and a suffix, such as "C:\A\" and "b.exe". The fields
// reader must stand just after the LinkInfo flags, at offset 12.
bool ReadLocalPath(Block info, ByteReader& fields, uint32_t headerSize, ShellLink& link) {
    uint32_t volumeOffset = 0, baseOffset = 0, networkOffset = 0, suffixOffset = 0;
    if (!fields.U32(volumeOffset) || !fields.U32(baseOffset) || !fields.U32(networkOffset) ||
        !fields.U32(suffixOffset)) {
        return false;
    }
    ByteReader volume(info.data, info.size);
    uint32_t volumeSize = 0;
    // A successful Skip proves that volumeOffset lies inside the block, so the subtraction two
    // lines down cannot wrap.
    if (!volume.Skip(volumeOffset) || !volume.U32(volumeSize) ||
        volumeSize <= kVolumeIdHeaderSize || volumeSize > info.size - volumeOffset ||
        !volume.U32(link.driveType) || !volume.U32(link.driveSerialNumber)) {
        return false;
    }
    std::u16string base, suffix;
    if (!AnsiAt(info, baseOffset, base) || !AnsiAt(info, suffixOffset, suffix)) {
        return false;
    }
    uint32_t baseUnicode = 0, suffixUnicode = 0;
    // The UTF-16 offsets follow the four above only in the longer header. A nonzero one replaces
    // the code page text, which must still have been readable.
    if (headerSize >= kLinkInfoHeaderSizeUnicode &&
        (!fields.U32(baseUnicode) || !fields.U32(suffixUnicode) ||
         (baseUnicode != 0 && !Utf16At(info, baseUnicode, base)) ||
         (suffixUnicode != 0 && !Utf16At(info, suffixUnicode, suffix)))) {
        return false;
    }
    link.targetPath = base + suffix;
    return true;
}

// Builds the target from a share name and a suffix: "\\srv\pub" and "a.txt" give
// "\\srv\pub\a.txt". The volume and base offsets are read only to reach the two after them.
bool ReadNetworkPath(Block info, ByteReader& fields, ShellLink& link) {
    uint32_t volumeOffset = 0, baseOffset = 0, networkOffset = 0, suffixOffset = 0;
    if (!fields.U32(volumeOffset) || !fields.U32(baseOffset) || !fields.U32(networkOffset) ||
        !fields.U32(suffixOffset) || networkOffset >= info.size) {
        return false;
    }
    Block network{info.data + networkOffset, info.size - networkOffset};
    ByteReader header(network.data, network.size);
    uint32_t networkSize = 0, flags = 0, netNameOffset = 0;
    std::u16string name, suffix;
    if (!header.U32(networkSize) || networkSize < kNetworkLinkHeaderSize ||
        networkSize > network.size || !header.U32(flags) || !header.U32(netNameOffset) ||
        !AnsiAt({network.data, networkSize}, netNameOffset, name) ||
        !AnsiAt(info, suffixOffset, suffix)) {
        return false;
    }
    link.targetPath = suffix.empty() ? name : name + u"\\" + suffix;
    return true;
}

// Takes the whole LinkInfo block from the main reader at once, so that reader ends up after it
// whatever the block contains. The stated size includes its own 4 bytes, and the minimum size
// keeps the subtraction from wrapping.
bool ReadLinkInfo(ByteReader& in, ShellLink& link) {
    uint32_t infoSize = 0;
    const uint8_t* data = nullptr;
    if (!in.U32(infoSize) || infoSize < kLinkInfoHeaderSize || !in.Bytes(infoSize - 4u, data)) {
        return false;
    }
    // Offsets count from the start of LinkInfo, i.e. 4 bytes before data.
    Block info{data - 4, infoSize};
    ByteReader fields(info.data, info.size);
    uint32_t headerSize = 0, flags = 0;
    if (!fields.Skip(4) || !fields.U32(headerSize) || headerSize < kLinkInfoHeaderSize ||
        headerSize > infoSize || !fields.U32(flags)) {
        return false;
    }
    // The local path wins when both flags are set. With neither, the block is accepted and the
    // target path stays empty.
    if (flags & kVolumeIdAndLocalBasePath) {
        return ReadLocalPath(info, fields, headerSize, link);
    }
    if (flags & kCommonNetworkRelativeLink) {
        return ReadNetworkPath(info, fields, link);
    }
    return true;
}

// The count is in characters, not bytes: 3 means 6 bytes of UTF-16 or 3 bytes of code page text.
// No terminator is expected.
bool ReadString(ByteReader& in, bool unicode, std::u16string& out) {
    uint16_t count = 0;
    const uint8_t* text = nullptr;
    if (!in.U16(count) || !in.Bytes(static_cast<size_t>(count) * (unicode ? 2 : 1), text)) {
        return false;
    }
    if (!unicode) {
        out = AnsiToUtf16(std::string(reinterpret_cast<const char*>(text), count));
        return true;
    }
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<char16_t>(text[2 * i] | (text[2 * i + 1] << 8));
    }
    return true;
}

bool ReadStrings(ByteReader& in, ShellLink& link) {
    bool unicode = (link.linkFlags & kLinkIsUnicode) != 0;
    // The strings carry no tag in the file, so this order is the only thing that tells them apart
    // and must not change.
    struct {
        uint32_t flag;
        std::u16string* text;
    } const fields[] = {{kLinkHasName, &link.description},
                        {kLinkHasRelativePath, &link.relativePath},
                        {kLinkHasWorkingDir, &link.workingDirectory},
                        {kLinkHasArguments, &link.arguments},
                        {kLinkHasIconLocation, &link.iconLocation}};
    for (const auto& field : fields) {
        if ((link.linkFlags & field.flag) && !ReadString(in, unicode, *field.text)) {
            return false;
        }
    }
    return true;
}

// ExtraData blocks are skipped; the list must end with its terminal block.
bool SkipExtraData(ByteReader& in) {
    for (uint32_t blockSize = 0; in.U32(blockSize);) {
        if (blockSize < kTerminalBlockLimit) {
            return true;
        }
        // A block's size includes the 4 bytes just read, so size 12 skips 8 more. Sizes 4 to 7 are
        // neither a terminal nor a full block and are refused.
        if (blockSize < 8 || !in.Skip(blockSize - 4u)) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::optional<ShellLink> DecodeShellLink(const uint8_t* data, size_t size) {
    ShellLink link;
    ByteReader in(data, size);
    // Evaluation from left to right gives the reading order, and the header must come first
    // because it fills linkFlags. Bytes after the terminal block are not looked at.
    if (!ReadHeader(in, link) || ((link.linkFlags & kLinkHasTargetIdList) && !SkipIdList(in)) ||
        ((link.linkFlags & kLinkHasLinkInfo) && !ReadLinkInfo(in, link)) ||
        !ReadStrings(in, link) || !SkipExtraData(in)) {
        return std::nullopt;
    }
    if (link.showCommand != kShowMaximized && link.showCommand != kShowMinNoActive) {
        link.showCommand = kShowNormal;  // the format's rule for any other value
    }
    return link;
}

}  // namespace kyt::host
