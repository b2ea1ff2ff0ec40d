// Splitting, cutting and comparing text.
#include "common/text.h"

namespace kyt {
namespace {

// One walk for both widths: pieces between separators, never an empty piece.
template <class Char>
std::vector<std::basic_string<Char>> Split(std::basic_string_view<Char> text,
                                           std::basic_string_view<Char> separator,
                                           std::size_t maxPieces) {
    std::vector<std::basic_string<Char>> pieces;
    // An empty separator would be found at `pos` every time without moving it on, so the loop
    // below would never end.
    if (separator.empty()) {
        if (!text.empty()) {
            pieces.emplace_back(text);
        }
        return pieces;
    }
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t found = text.find(separator, pos);
        if (found == std::basic_string_view<Char>::npos) {
            pieces.emplace_back(text.substr(pos));
            break;
        }
        // A separator right at `pos` means an empty piece, which is skipped. In "a||b|" the finds
        // at 1, 2 and 4 give "a", nothing and "b"; `pos` is then 5, the size, so no empty tail is
        // added.
        if (found > pos) {
            pieces.emplace_back(text.substr(pos, found - pos));
        }
        pos = found + separator.size();
        // Skipped pieces do not count. At most one piece is added per round, so the size cannot
        // jump past the limit.
        if (maxPieces != 0 && pieces.size() == maxPieces) {
            break;
        }
    }
    return pieces;
}

// Returns a copy, so the result does not depend on the life of `text`. Empty text serves for every
// failure, so callers cannot tell a missing mark from adjacent ones.
template <class Char>
std::basic_string<Char> Between(std::basic_string_view<Char> text,
                                std::basic_string_view<Char> start,
                                std::basic_string_view<Char> end) {
    if (text.empty() || start.empty() || end.empty()) {
        return {};
    }
    std::size_t from = text.find(start);
    if (from == std::basic_string_view<Char>::npos) {
        return {};
    }
    // The search for the end begins behind the whole start mark, so both marks may be the same:
    // "|a|b" cut at "|" gives "a".
    from += start.size();
    std::size_t to = text.find(end, from);
    if (to == std::basic_string_view<Char>::npos || to == from) {
        return {};
    }
    return std::basic_string<Char>(text.substr(from, to - from));
}

}  // namespace

std::vector<std::u16string> SplitWide(std::u16string_view text, std::u16string_view separator) {
    return Split(text, separator, 0);
}

std::vector<std::string> SplitAnsi(std::string_view text, std::string_view separator,
                                   std::size_t maxPieces) {
    return Split(text, separator, maxPieces);
}

std::string TextBetween(std::string_view text, std::string_view start, std::string_view end) {
    return Between(text, start, end);
}

std::u16string TextBetweenWide(std::u16string_view text, std::u16string_view start,
                               std::u16string_view end) {
    return Between(text, start, end);
}

bool EqualIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
    auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    };
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace kyt
