/*
 * Computes the PE checksum over the whole file and writes it into the header field that ParseImage
 * locates, reading that field as zero so that its old value has no influence on the new one.
 */
#include "tools/pecheck/pe_checksum.h"

namespace kyt::pecheck {
namespace {

std::uint8_t ByteAt(const Bytes& file, std::size_t at, std::size_t checksumOffset) {
    const bool inField = at >= checksumOffset && at - checksumOffset < 4;
    return at < file.size() && !inField ? file[at] : 0;
}

}  // namespace

std::uint32_t ComputeChecksum(const Bytes& file, std::size_t checksumOffset) {
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < file.size(); at += 2) {
        sum += static_cast<std::uint32_t>(ByteAt(file, at, checksumOffset)) |
               static_cast<std::uint32_t>(ByteAt(file, at + 1, checksumOffset)) << 8;
        // Folding at every step keeps the sum within 16 bits: the largest case, 0xFFFF + 0xFFFF =
        // 0x1FFFE, folds to 0xFFFF.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return sum + static_cast<std::uint32_t>(file.size());
}

std::string WriteChecksum(Bytes& file) {
    Image image;
    std::string problem = ParseImage(file, image);
    if (!problem.empty())
        return problem;
    const std::uint32_t sum = ComputeChecksum(file, image.checksumOffset);
    // Stored low byte first; ParseImage has already read these four bytes, so they exist.
    for (std::size_t i = 0; i < 4; ++i)
        file[image.checksumOffset + i] = static_cast<std::uint8_t>(sum >> (8 * i));
    return "";
}

}  // namespace kyt::pecheck
