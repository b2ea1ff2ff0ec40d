/*
 * Lays rows of UTF-8 cells out as columns by measuring display width rather than bytes. Print
 * walks the stored rows twice, first for the widest cell of each column, then to write; both
 * passes use DisplayWidth, so measuring and padding agree.
 */
#include "tools/kythost/text_table.h"

#include <algorithm>
#include <ostream>

#include "platform/utf8.h"

namespace kyt::kythost {
namespace {

bool IsWide(char16_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6);
}

}  // namespace

std::size_t DisplayWidth(const std::string& text) {
    std::size_t width = 0;
    for (char16_t c : os::Utf8ToUtf16(text)) {
        if (c >= 0xDC00 && c <= 0xDFFF) {
            continue;  // the second half of a pair
        }
        width += IsWide(c) ? 2u : 1u;
    }
    return width;
}

void TextTable::Print(std::ostream& out) const {
    std::vector<std::size_t> widths;
    for (const std::vector<std::string>& row : rows_) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], DisplayWidth(row[i]));
        }
    }
    for (const std::vector<std::string>& row : rows_) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) {
                // The difference cannot fall below zero, since the first pass took the maximum.
                // With a column width of 5, a cell 3 wide gets 4 blanks.
                line.append(widths[i] - DisplayWidth(row[i]) + 2, ' ');
            }
        }
        out << line << "\n";
    }
}

}  // namespace kyt::kythost
