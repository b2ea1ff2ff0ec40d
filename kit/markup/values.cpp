/*
 * Turns attribute text into values, ignoring spaces and tabs around them. ParseInt is the base:
 * ParseInts splits lists at commas for ParseRect and ParseSize, and ParseImage takes a descriptor
 * apart with NextPair and reads its rects through ParseRect. The integer, boolean, rect, size and
 * colour readers write their result only on success, while ParseImage resets its result first and
 * may leave it partly filled on failure.
 */
#include "kit/markup/values.h"

#include <cstdint>
#include <vector>

namespace kyt::kit {
namespace {

// With each step held below 2^24, the next result * 10 + 9 is at most 167,772,159 and cannot
// overflow an int.
constexpr int kIntLimit = 1 << 24;

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool ParseInts(std::string_view text, std::size_t count, std::vector<int>& values) {
    values.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        int value = 0;
        // For the last piece `comma` is npos and substr stops at the end of the text. An empty
        // piece fails in ParseInt, so "1,,2" and "1,2," are refused.
        if (!ParseInt(text.substr(start, comma - start), value)) {
            return false;
        }
        values.push_back(value);
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    return values.size() == count;
}

bool HexDigits(std::string_view digits, uint32_t& value) {
    value = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, true);
        if (digit < 0) {
            return false;
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    return true;
}

// One key='value' pair of a descriptor; advances `text` past it.
bool NextPair(std::string_view& text, std::string_view& key, std::string_view& value) {
    text = Trim(text);
    const std::size_t eq = text.find('=');
    // The quote must follow '=' directly; a space is allowed before '=' but not after it.
    if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '\'') {
        return false;
    }
    const std::size_t close = text.find('\'', eq + 2);
    if (close == std::string_view::npos) {
        return false;
    }
    key = Trim(text.substr(0, eq));
    value = text.substr(eq + 2, close - eq - 2);
    // From "file='a.png' dest='0,0,8,8'" this leaves " dest='0,0,8,8'" for the next call.
    text.remove_prefix(close + 1);
    return true;
}

}  // namespace

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (hex && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (hex && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ParseInt(std::string_view text, int& value) {
    text = Trim(text);
    bool negative = false;
    // A single '-' may lead; "--5", "- 5" and "+5" fail.
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    int result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + (c - '0');
        if (result >= kIntLimit) {
            return false;
        }
    }
    value = negative ? -result : result;
    return true;
}

bool ParseBool(std::string_view text, bool& value) {
    text = Trim(text);
    if (text == "true") {
        value = true;
        return true;
    }
    if (text == "false") {
        value = false;
        return true;
    }
    return false;
}

bool ParseRect(std::string_view text, Rect& rect) {
    std::vector<int> v;
    if (!ParseInts(text, 4, v)) {
        return false;
    }
    // The edges are not compared, so right may be less than left.
    rect = Rect{v[0], v[1], v[2], v[3]};
    return true;
}

bool ParseSize(std::string_view text, Size& size) {
    std::vector<int> v;
    if (!ParseInts(text, 2, v) || v[0] < 0 || v[1] < 0) {
        return false;
    }
    size = Size{v[0], v[1]};
    return true;
}

bool ParseColor(std::string_view text, Color& color) {
    text = Trim(text);
    std::string_view digits;
    if (text.substr(0, 1) == "#") {
        digits = text.substr(1);
    } else if (text.substr(0, 2) == "0x" || text.substr(0, 2) == "0X") {
        digits = text.substr(2);
        // The 0x form must give its alpha; only the '#' form may have six digits.
        if (digits.size() != 8) {
            return false;
        }
    } else {
        return false;
    }
    uint32_t value = 0;
    // The length is checked first, so HexDigits gets no more digits than its 32 bits hold.
    if ((digits.size() != 6 && digits.size() != 8) || !HexDigits(digits, value)) {
        return false;
    }
    // Six digits carry no alpha and become opaque: #102030 gives 0xFF102030.
    color = digits.size() == 6 ? (0xFF000000u | value) : value;
    return true;
}

bool ParseImage(std::string_view text, ImageSpec& image) {
    image = ImageSpec{};
    text = Trim(text);
    if (text.find('\'') == std::string_view::npos) {
        image.file = std::string(text);
        return true;
    }
    while (!Trim(text).empty()) {
        std::string_view key;
        std::string_view value;
        if (!NextPair(text, key, value)) {
            return false;
        }
        Rect rect;
        if (key == "file") {
            image.file = std::string(value);
        } else if (key == "source" && ParseRect(value, rect)) {
            image.source = rect;
        } else if (key == "dest" && ParseRect(value, rect)) {
            image.dest = rect;
        } else {
            // An unknown key ends here, and so does a source or dest whose rect does not read,
            // since reading it is part of the test.
            return false;
        }
    }
    return !image.file.empty();
}

}  // namespace kyt::kit
