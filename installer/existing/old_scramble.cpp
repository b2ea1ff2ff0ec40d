/*
 * Turns scrambled text back into plain bytes, two stored bytes for each one, using two offsets
 * derived from the key's number.
 */
#include "installer/existing/old_scramble.h"

#include "installer/installer_settings.h"

namespace kyt::installer {

ScrambleKey OldScrambleKey() {
    return {kOldScrambleKey, kOldScrambleModulusP, kOldScrambleAddendP, kOldScrambleModulusQ,
            kOldScrambleAddendQ};
}

ScrambleOffsets OffsetsOf(const ScrambleKey& key) {
    // A modulus of 0 would divide by zero; it counts as no remainder.
    const std::uint32_t p = key.modulusP != 0 ? key.number % key.modulusP : 0;
    const std::uint32_t q = key.modulusQ != 0 ? key.number % key.modulusQ : 0;
    return {p + key.addendP, q + key.addendQ};
}

std::string Descramble(std::string_view text, const ScrambleKey& key) {
    const ScrambleOffsets offsets = OffsetsOf(key);
    std::string out;
    out.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const std::uint32_t first = static_cast<unsigned char>(text[i]);
        // An odd last byte is paired with 0, so n bytes give (n + 1) / 2.
        const std::uint32_t second =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        const std::uint32_t d = second + offsets.p;
        const std::uint32_t e = first + d + offsets.q;
        // The low four bits of e become the high half and those of d the low half. With offsets 1
        // and 2, bytes 3 and 20 give d = 21, e = 26 and 421 % 256 = 165.
        out.push_back(static_cast<char>(((e * 16) + (d % 16)) % 256));
    }
    return out;
}

}  // namespace kyt::installer
