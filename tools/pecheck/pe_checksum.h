// The PE image checksum that the kernel's loader requires of a driver file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/pecheck/pe_image.h"

namespace kyt::pecheck {

// The file as little-endian 16-bit words (an odd last byte padded with zero), the four
// bytes at `checksumOffset` counted as zero, summed with every carry folded back into the
// low 16 bits; plus the file length.
std::uint32_t ComputeChecksum(const Bytes& file, std::size_t checksumOffset);

// Stores ComputeChecksum into the image's CheckSum field; "" or what is wrong.
std::string WriteChecksum(Bytes& file);

}  // namespace kyt::pecheck
