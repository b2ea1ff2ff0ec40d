// Allocation-free helpers built only on async-signal-safe system calls, so that the
// forked console host of a started program may use them between fork and exit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kyt::host::raw {

// Writes the decimal digits of value at dst (no terminator); returns the count (<= 20).
size_t FormatDecimal(char* dst, uint64_t value);

// Appends src (NUL-terminated) at dst[*used], keeping room for a terminator; false when
// it does not fit. dst stays NUL-terminated.
bool Append(char* dst, size_t capacity, size_t* used, const char* src);
bool AppendDecimal(char* dst, size_t capacity, size_t* used, uint64_t value);

// Reads at most capacity - 1 bytes of a file and terminates them; -1 on failure.
long ReadSmallFile(const char* path, char* buffer, size_t capacity);

// Writes data to tempPath and renames it over finalPath, so readers never see half a file.
bool WriteFileAtomic(const char* tempPath, const char* finalPath, const char* data, size_t size);

// Parses the leading unsigned decimal number at text; advances *text past it.
bool ParseDecimal(const char** text, uint64_t* value);

}  // namespace kyt::host::raw
