/*
 * Turns the headers of a PE file into an Image and translates memory addresses (RVAs) into file
 * offsets. ParseImage walks the headers in file order, each step giving the position of the next:
 * DOS header, signature, file header, optional header with its data directories, section table.
 * The address lookups SectionOf and MapRva work on the result, so they need an Image that parsed
 * without a problem. Reads go through Fits or follow a Fits check that covers the whole structure.
 */
#include "tools/pecheck/pe_image.h"

#include <algorithm>

namespace kyt::pecheck {
namespace {

constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kLfanewOffset = 0x3C;
constexpr std::size_t kFileHeaderSize = 20;
constexpr std::size_t kSectionHeaderSize = 40;
constexpr std::size_t kMaxDirectories = 16;

// Optional-header offsets that differ between PE32 and PE32+.
struct OptionalLayout {
    // Offsets from the start of the optional header: the 4-byte entry count, then the first 8-byte
    // directory entry.
    std::size_t directoryCount, directories;
};

// Compares by subtraction because `offset + length` could wrap for a huge offset and appear to
// fit.
bool Fits(std::size_t size, std::size_t offset, std::size_t length) {
    return offset <= size && length <= size - offset;
}

std::string ReadDirectories(const Bytes& file, std::size_t optional, std::uint16_t optionalSize,
                            const OptionalLayout& layout, Image& image) {
    std::uint32_t count = 0;
    // Must come before the subtraction below, which would wrap for a header shorter than the fixed
    // part.
    if (optionalSize < layout.directories ||
        !ReadU32(file, optional + layout.directoryCount, count))
        return "optional header too short";
    const std::size_t kept = std::min<std::size_t>(count, kMaxDirectories);
    // A PE32 header of 224 bytes leaves 224 - 96 = 128 bytes, room for exactly 16 entries. The
    // count from the file is capped first, so a huge count cannot cause a huge allocation.
    if ((optionalSize - layout.directories) / 8 < kept)
        return "data directories overrun the optional header";
    image.directories.resize(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::size_t at = optional + layout.directories + i * 8;
        if (!ReadU32(file, at, image.directories[i].rva) ||
            !ReadU32(file, at + 4, image.directories[i].size))
            return "data directories outside the file";
    }
    return "";
}

std::string ReadOptionalHeader(const Bytes& file, std::size_t optional, std::uint16_t optionalSize,
                               Image& image) {
    if (!ReadU16(file, optional, image.magic))
        return "optional header outside the file";
    OptionalLayout layout{};
    if (image.magic == kMagicPe32)
        layout = {92, 96};
    else if (image.magic == kMagicPe32Plus)
        layout = {108, 112};
    else
        return "unknown optional header magic";
    // These four fields have the same offsets in both widths. They are checked here only against
    // the file; ReadDirectories then demands at least 96 or 112 header bytes, which puts them
    // inside the declared header as well.
    if (!ReadU32(file, optional + 16, image.entryPoint) ||
        !ReadU32(file, optional + 60, image.sizeOfHeaders) ||
        !ReadU32(file, optional + 64, image.checksum) ||
        !ReadU16(file, optional + 68, image.subsystem))
        return "optional header outside the file";
    image.checksumOffset = optional + 64;
    return ReadDirectories(file, optional, optionalSize, layout, image);
}

std::string ReadSections(const Bytes& file, std::size_t table, std::uint16_t count, Image& image) {
    // Covers the whole table at once, which is why the results of the reads in the loop can be
    // ignored.
    if (!Fits(file.size(), table, std::size_t{count} * kSectionHeaderSize))
        return "section table outside the file";
    image.sections.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = table + i * kSectionHeaderSize;
        Section& s = image.sections[i];
        auto name = file.begin() + static_cast<std::ptrdiff_t>(at);
        // A name that fills all eight bytes has no terminator, so the search stops at the eighth
        // byte.
        s.name.assign(name, std::find(name, name + 8, std::uint8_t{0}));
        ReadU32(file, at + 8, s.virtualSize);
        ReadU32(file, at + 12, s.virtualAddress);
        ReadU32(file, at + 16, s.rawSize);
        ReadU32(file, at + 20, s.rawOffset);
        ReadU32(file, at + 36, s.characteristics);
    }
    return "";
}

}  // namespace

bool ReadU16(const Bytes& file, std::size_t offset, std::uint16_t& value) {
    if (!Fits(file.size(), offset, 2))
        return false;
    value = static_cast<std::uint16_t>(file[offset] | file[offset + 1] << 8);
    return true;
}

// Built from two 16-bit reads; `value` is assigned only when both succeed, so a failed read leaves
// it unchanged.
bool ReadU32(const Bytes& file, std::size_t offset, std::uint32_t& value) {
    std::uint16_t low = 0, high = 0;
    if (!ReadU16(file, offset, low) || !ReadU16(file, offset + 2, high))
        return false;
    value = static_cast<std::uint32_t>(low) | static_cast<std::uint32_t>(high) << 16;
    return true;
}

bool ReadU64(const Bytes& file, std::size_t offset, std::uint64_t& value) {
    std::uint32_t low = 0, high = 0;
    if (!ReadU32(file, offset, low) || !ReadU32(file, offset + 4, high))
        return false;
    value = static_cast<std::uint64_t>(low) | static_cast<std::uint64_t>(high) << 32;
    return true;
}

std::string ParseImage(const Bytes& file, Image& image) {
    // Clears what an earlier parse left behind. After a failure the image may hold some fields but
    // not others.
    image = Image{};
    std::uint32_t lfanew = 0, signature = 0;
    if (file.size() < kDosHeaderSize || file[0] != 'M' || file[1] != 'Z')
        return "no MZ header";
    // Cannot fail: the field ends at 0x3C + 4 = 0x40, the minimum size checked above.
    ReadU32(file, kLfanewOffset, lfanew);
    if (!ReadU32(file, lfanew, signature) || signature != 0x00004550)
        return "no PE signature";
    const std::size_t header = std::size_t{lfanew} + 4;
    std::uint16_t sections = 0, optionalSize = 0;
    if (!Fits(file.size(), header, kFileHeaderSize))
        return "file header outside the file";
    ReadU16(file, header, image.machine);
    ReadU16(file, header + 2, sections);
    ReadU16(file, header + 16, optionalSize);
    ReadU16(file, header + 18, image.characteristics);
    const std::size_t optional = header + kFileHeaderSize;
    if (!Fits(file.size(), optional, optionalSize))
        return "optional header outside the file";
    std::string problem = ReadOptionalHeader(file, optional, optionalSize, image);
    if (!problem.empty())
        return problem;
    // The section table starts where the declared optional header size ends, not after the last
    // directory that was read.
    return ReadSections(file, optional + optionalSize, sections, image);
}

// Returns the first match in table order if sections overlap. The larger of the two sizes counts
// as the extent, so an address can belong to a section without having bytes in the file. The
// pointer refers into `image` and is valid only while its sections are unchanged.
const Section* SectionOf(const Image& image, std::uint32_t rva) {
    for (const Section& s : image.sections) {
        const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
        if (rva >= s.virtualAddress && rva - s.virtualAddress < extent)
            return &s;
    }
    return nullptr;
}

bool MapRva(const Image& image, std::size_t fileSize, std::uint32_t rva, std::size_t& offset,
            std::size_t& available) {
    std::size_t start = 0, end = 0;
    if (const Section* s = SectionOf(image, rva)) {
        const std::uint32_t into = rva - s->virtualAddress;
        if (into >= s->rawSize)
            return false;  // in the zero-filled tail, not in the file
        // With virtualAddress 0x2000, rawOffset 0x400 and rawSize 0x200, address 0x2010 gives
        // start 0x410 and end 0x600, so 0x1F0 bytes are available.
        start = std::size_t{s->rawOffset} + into;
        end = std::size_t{s->rawOffset} + s->rawSize;
    } else if (rva < image.sizeOfHeaders) {
        // Headers are mapped unshifted, so here the address is itself the file offset.
        start = rva;
        end = image.sizeOfHeaders;
    } else {
        return false;
    }
    // The section may claim more raw data than the file holds. Clipping makes `available` count
    // real bytes, and a start at or past the clipped end is refused.
    end = std::min(end, fileSize);
    if (start >= end)
        return false;
    offset = start;
    available = end - start;
    return true;
}

}  // namespace kyt::pecheck
