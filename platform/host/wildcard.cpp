/*
 * Tests a whole name against a mask of * and ?, ignoring case for ASCII letters only.
 */
#include "platform/host/wildcard.h"

namespace kyt::os::host {
namespace {

char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

}  // namespace

bool MatchesWildcard(std::u16string_view mask, std::u16string_view name) {
    // So "*.*" also matches names without a dot.
    if (mask == u"*.*") {
        mask = u"*";
    }
    // Greedy match with one backtrack point: linear in practice, no recursion.
    std::size_t m = 0, n = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == u'?' || Fold(mask[m]) == Fold(name[n]))) {
            ++m;
            ++n;
        } else if (m < mask.size() && mask[m] == u'*') {
            star = m++;
            resume = n;
        } else if (star != std::u16string_view::npos) {
            // The latest star swallows one more character: "*ab" on "aab" fails at the second a,
            // then retries from there and matches.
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
