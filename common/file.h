// Whole-file helpers over the OS seam. Paths are full Windows paths; nothing is
// resolved against a base folder and no state is kept between calls.
#pragma once

#include <cstdint>
#include <string>

namespace kyt {

// Writes `size` bytes in one call, opening with no sharing: `append` opens or
// creates the file and writes at its end, otherwise the file is replaced. False on
// any failure, with a DebugTrace line naming the failing step and its error code.
// An empty path (or no data for a non-zero size) gives false without a trace.
bool WriteFileData(const std::u16string& path, const void* data, std::uint32_t size, bool append);

// Reads at most `size` bytes from `offset`, other readers allowed; `size` becomes
// the number read (0 beyond the end). Failures write a wide debugger text.
bool ReadFileData(const std::u16string& path, std::int32_t offset, void* buffer,
                  std::uint32_t& size);

// The whole file in one open, other readers allowed. False, without a trace, when it
// cannot be opened or read or holds 4 GiB or more: callers look at files that may be
// missing.
bool ReadWholeFile(const std::u16string& path, std::string& bytes);

// The low 32 bits of the size; 0 when the file cannot be opened.
std::uint32_t GetFileLength(const std::u16string& path);

// True when the path names an existing folder.
bool IsDirectoryPath(const std::u16string& path);

// Removes everything inside `folder` (not the folder). True when the last removal
// it attempted succeeded; false for an empty or missing folder.
bool EmptyFolder(const std::u16string& folder);

// True when the path names an existing file or folder.
bool FileExists(const std::u16string& path);

// Creates the folder and every missing folder above it; true when it exists after.
bool CreateFolderPath(const std::u16string& path);

}  // namespace kyt
