// Bounds-checked reader of the headers of a PE image (PE32 and PE32+). Every field comes
// from the file itself, so nothing is trusted: each read is checked against the file size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kyt::pecheck {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint16_t kMachineI386 = 0x014C;
inline constexpr std::uint16_t kMachineAmd64 = 0x8664;
inline constexpr std::uint16_t kMagicPe32 = 0x10B;
inline constexpr std::uint16_t kMagicPe32Plus = 0x20B;
inline constexpr std::uint16_t kSubsystemNative = 1;
inline constexpr std::size_t kImportDirectory = 1;
inline constexpr std::uint16_t kRelocsStripped = 0x0001;
inline constexpr std::uint32_t kSectionCode = 0x00000020;
inline constexpr std::uint32_t kSectionExecute = 0x20000000;

struct Section {
    std::string name;
    std::uint32_t virtualSize = 0, virtualAddress = 0, rawSize = 0, rawOffset = 0;
    std::uint32_t characteristics = 0;
};

struct DataDirectory {
    std::uint32_t rva = 0, size = 0;
};

struct Image {
    std::uint16_t machine = 0, characteristics = 0, magic = 0, subsystem = 0;
    std::uint32_t entryPoint = 0, checksum = 0, sizeOfHeaders = 0;
    std::size_t checksumOffset = 0;  // file offset of the 4-byte CheckSum field
    std::vector<DataDirectory> directories;
    std::vector<Section> sections;
};

// Little-endian reads that fail instead of reading past the end.
bool ReadU16(const Bytes& file, std::size_t offset, std::uint16_t& value);
bool ReadU32(const Bytes& file, std::size_t offset, std::uint32_t& value);
bool ReadU64(const Bytes& file, std::size_t offset, std::uint64_t& value);

// Fills `image` from the headers; returns "" or what is wrong with the file.
std::string ParseImage(const Bytes& file, Image& image);

// The file offset of `rva` and how many bytes of its section's raw data follow it;
// false when the address lies in no section's file data (or in none of the headers).
bool MapRva(const Image& image, std::size_t fileSize, std::uint32_t rva, std::size_t& offset,
            std::size_t& available);

// The section holding `rva` in memory, or nullptr.
const Section* SectionOf(const Image& image, std::uint32_t rva);

}  // namespace kyt::pecheck
