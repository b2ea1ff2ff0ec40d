// Seam area: files and folders, with Windows' open modes, share modes and error codes.
// Paths are full Windows paths ("C:\dir\name", either slash).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/seam.h"

namespace kyt::os {

// Values as CreateFileW takes them.
enum Access : std::uint32_t { kAccessRead = 0x80000000u, kAccessWrite = 0x40000000u };
enum Share : std::uint32_t { kShareNone = 0, kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
enum class Disposition : std::uint32_t {
    kCreateNew = 1,
    kCreateAlways = 2,
    kOpenExisting = 3,
    kOpenAlways = 4,
    kTruncateExisting = 5,
};
enum class SeekOrigin : std::uint32_t { kBegin = 0, kCurrent = 1, kEnd = 2 };

inline constexpr std::uint32_t kAttributeReadOnly = 0x01;
inline constexpr std::uint32_t kAttributeDirectory = 0x10;
inline constexpr std::uint32_t kAttributeNormal = 0x80;

struct OpenMode {
    std::uint32_t access = kAccessRead;
    std::uint32_t share = kShareRead;
    Disposition disposition = Disposition::kOpenExisting;
};

// An open file; closed by its destructor.
class File {
  public:
    virtual ~File() = default;
    // Moves the file position; a position before the start fails with 131.
    virtual WinError Seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position) = 0;
    virtual WinError Read(void* buffer, std::uint32_t size, std::uint32_t& read) = 0;
    virtual WinError Write(const void* data, std::uint32_t size, std::uint32_t& written) = 0;
    virtual WinError Size(std::uint64_t& size) = 0;
};

struct FileInfo {
    std::uint32_t attributes = 0;
    std::uint64_t size = 0;
    // FILETIME: 100 ns units since 1601-01-01 UTC.
    std::uint64_t lastWriteTime = 0;
};

struct FolderEntry {
    std::u16string name;
    std::uint32_t attributes = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    virtual WinError Open(const std::u16string& path, const OpenMode& mode,
                          std::unique_ptr<File>& file) = 0;
    virtual WinError GetInfo(const std::u16string& path, FileInfo& info) = 0;
    // Entries matching the last component's wildcards ("C:\Log\*.*"), "." and ".."
    // included where Windows lists them, in the folder's order (NTFS: dot entries, then
    // by upper-cased name); 2 or 3 when nothing can be listed.
    virtual WinError ListFolder(const std::u16string& pattern,
                                std::vector<FolderEntry>& entries) = 0;
    virtual WinError RemoveFile(const std::u16string& path) = 0;
    virtual WinError CreateFolder(const std::u16string& path) = 0;
    virtual WinError RemoveFolder(const std::u16string& path) = 0;
};

template <>
FileSystem& DefaultArea<FileSystem>();

inline FileSystem& Files() {
    return Seam<FileSystem>::Get();
}

}  // namespace kyt::os
