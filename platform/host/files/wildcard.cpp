/*
 * Matches a name against a mask in one loop, going back to the latest star on a mismatch.
 */
#include "platform/host/files/wildcard.h"

#include "platform/host/machine/ascii_case.h"

namespace kyt::os::host {

bool MatchesWildcard(std::u16string_view mask, std::u16string_view name) {
    if (mask == u"*.*") {
        mask = u"*";
    }
    // Greedy match with one backtrack point: linear in practice, no recursion.
    std::size_t m = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || AsciiLower(mask[m]) == AsciiLower(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            // The star takes one more character: mask *ab on aab fails at the second a, resumes at
            // n = 1 and matches.
            m = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (m < mask.size() && mask[m] == u'*') {
        ++m;
    }
    return m == mask.size();
}

}  // namespace kyt::os::host
