// 64-bit FNV-1a: the registry file's check sum and the service records' names.
#pragma once

#include <cstdint>
#include <string_view>

namespace kyt::host {

inline std::uint64_t Fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

}  // namespace kyt::host
