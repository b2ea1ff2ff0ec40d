// Writes zip archives for the tests, with knobs to damage them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kyt::kit::testing {

struct ZipItem {
    std::string name;
    std::string data;
    bool deflate = false;
    // Damage: a wrong CRC, a declared size other than the real one (0 keeps it).
    bool badCrc = false;
    uint32_t declaredSize = 0;
};

std::string WriteZip(const std::vector<ZipItem>& items);

// Raw deflate of `data` (no zlib header), as zip stores it.
std::string Deflate(const std::string& data);

}  // namespace kyt::kit::testing
