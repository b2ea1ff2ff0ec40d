// A zip archive held in memory: the central directory is read once, entries are found by
// name and read on demand. Stored and deflated entries; every size, offset and name is
// checked against the bytes, an entry's CRC-32 is checked, and no entry may inflate beyond
// kMaxEntrySize. Encrypted, multi-disk and zip64 archives are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::kit {

class ZipArchive {
  public:
    static constexpr std::size_t kMaxEntrySize = 32u << 20;
    static constexpr std::size_t kMaxEntries = 4096;

    struct Entry {
        std::string name;
        uint16_t method = 0;  // 0 stored, 8 deflated
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t size = 0;
        uint32_t localOffset = 0;
    };

    // Null, with a reason in `error`, for bytes that are no readable archive.
    static std::unique_ptr<ZipArchive> Open(std::string bytes, std::string* error = nullptr);

    const std::vector<Entry>& Entries() const { return entries_; }
    // The entry of that name: ASCII case ignored, '\' taken as '/'; null when missing.
    const Entry* Find(std::string_view name) const;
    // The entry's bytes; false, with a reason, for a damaged entry.
    bool Read(const Entry& entry, std::string& out, std::string* error = nullptr) const;
    bool Read(std::string_view name, std::string& out, std::string* error = nullptr) const;

  private:
    explicit ZipArchive(std::string bytes) : bytes_(std::move(bytes)) {}
    bool ParseDirectory(std::string* error);

    std::string bytes_;
    std::vector<Entry> entries_;
};

}  // namespace kyt::kit
