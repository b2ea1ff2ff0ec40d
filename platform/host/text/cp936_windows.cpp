/*
 * Converts the characters of code page 936 that need handling beyond iconv, in both directions.
 * Both functions work from one table of areas: a character's offset in its area is the lead index
 * times the trails per lead, plus the trail index, and the reverse conversion divides it again.
 */
#include "platform/host/text/cp936_windows.h"

namespace kyt::host {
namespace {

constexpr char16_t kByteFF = 0xF8F5;

// One user-defined area: lead bytes [firstLead, lastLead], trail bytes from
// `firstTrail` to 0xFE (0x7F excluded), characters from `firstChar` on.
struct UserArea {
    unsigned char firstLead, lastLead, firstTrail, lastTrail;
    char16_t firstChar;
};

// The areas adjoin: 6 leads of 94 trails make 0x234 characters, so the second starts at 0xE234.
constexpr UserArea kAreas[] = {
    {0xAA, 0xAF, 0xA1, 0xFE, 0xE000},
    {0xF8, 0xFE, 0xA1, 0xFE, 0xE234},
    {0xA1, 0xA7, 0x40, 0xA0, 0xE4C6},
};

unsigned TrailsPerLead(const UserArea& a) {
    unsigned span = a.lastTrail - a.firstTrail + 1u;
    return a.firstTrail < 0x80 && a.lastTrail > 0x7F ? span - 1 : span;
}

unsigned TrailIndex(const UserArea& a, unsigned char trail) {
    unsigned index = trail - a.firstTrail;
    // Closes the gap that 0x7F leaves, so 0x80 follows directly after 0x7E.
    return a.firstTrail < 0x80 && trail > 0x7F ? index - 1 : index;
}

}  // namespace

char16_t WindowsOnly936ToWide(const unsigned char* at, std::size_t left, std::size_t& used) {
    // Callers must test `used`, since it alone tells whether a sequence was recognised.
    used = 0;
    if (left >= 1 && at[0] == 0xFF) {
        used = 1;
        return kByteFF;
    }
    if (left < 2) {
        return 0;
    }
    unsigned char lead = at[0], trail = at[1];
    for (const UserArea& a : kAreas) {
        if (lead >= a.firstLead && lead <= a.lastLead && trail >= a.firstTrail &&
            trail <= a.lastTrail && trail != 0x7F) {
            used = 2;
            unsigned offset = (lead - a.firstLead) * TrailsPerLead(a) + TrailIndex(a, trail);
            return static_cast<char16_t>(a.firstChar + offset);
        }
    }
    return 0;
}

std::string WindowsOnly936FromWide(char16_t c) {
    if (c == kByteFF) {
        return std::string(1, '\xFF');
    }
    for (const UserArea& a : kAreas) {
        unsigned perLead = TrailsPerLead(a);
        unsigned count = (a.lastLead - a.firstLead + 1u) * perLead;
        if (c < a.firstChar || c >= a.firstChar + count) {
            continue;
        }
        unsigned offset = c - a.firstChar;
        // In the third area, offset 63 gives 0x40 + 63 = 0x7F, which moves up to 0x80; the bytes
        // are A1 80.
        unsigned trail = a.firstTrail + offset % perLead;
        if (a.firstTrail < 0x80 && trail >= 0x7F) {
            ++trail;  // 0x7F is never a trail byte
        }
        std::string bytes;
        bytes.push_back(static_cast<char>(a.firstLead + offset / perLead));
        bytes.push_back(static_cast<char>(trail));
        return bytes;
    }
    return {};
}

}  // namespace kyt::host
