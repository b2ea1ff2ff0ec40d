// The file version of a host program. Every host program carries an ELF note in the
// section ".note.kyt.version" (platform/host/version/program_version.cpp, compiled
// into each program that links kyt_platform):
//   namesz 4, descsz 8, type 0x4B59, name "Kyt\0",
//   desc = fileVersionMS, fileVersionLS as VS_FIXEDFILEINFO holds them (little endian).
// The reader walks the section headers of a 32- or 64-bit little-endian ELF file and
// checks every size and offset against the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/errors.h"
#include "platform/shell.h"

namespace kyt::os::host {

inline constexpr std::uint32_t kVersionNoteType = 0x4B59;

// Reads `size` bytes at `offset`; false when the file is shorter.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, void* out)>;

// False when the bytes are no ELF file or carry no version note.
bool FindVersionNote(const ReadAt& read, std::uint64_t fileSize, FileVersion& version);
bool FindVersionNote(const std::uint8_t* data, std::size_t size, FileVersion& version);

// 0, 1813 (no version), or the error of opening the host file.
WinError ReadVersionNote(const std::string& hostPath, FileVersion& version);

}  // namespace kyt::os::host
