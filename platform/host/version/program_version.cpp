// The file version of a host program: an ELF note that the host's version reader
// finds (platform/host/version/version_note.h). Compiled into every program that links
// kyt_platform; the version is the product's unless the program's target defines
// KYT_PROGRAM_VERSION as four comma-separated numbers.
#include <cstdint>

#include "kyt_product_version.h"

#ifndef KYT_PROGRAM_VERSION
#define KYT_PROGRAM_VERSION KYT_PRODUCT_VERSION_WORDS
#endif

namespace {

struct VersionNote {
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[4];
    std::uint32_t fileVersionMS;
    std::uint32_t fileVersionLS;
};

constexpr std::uint32_t kWords[4] = {KYT_PROGRAM_VERSION};
static_assert(kWords[0] <= 0xFFFF && kWords[1] <= 0xFFFF && kWords[2] <= 0xFFFF &&
                  kWords[3] <= 0xFFFF,
              "each version word is 16 bits");

__attribute__((section(".note.kyt.version"), used, aligned(4))) const VersionNote kNote = {
    4, 8, 0x4B59, {'K', 'y', 't', '\0'}, kWords[0] << 16 | kWords[1], kWords[2] << 16 | kWords[3]};

}  // namespace
