/*
 * Copies a text byte by byte and writes control bytes as visible escapes, so a tab or line end
 * inside a title cannot split an output field or line.
 */
#include "tools/kythost/one_line.h"

#include <cstdio>

namespace kyt::kythost {

std::string OneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, because a UTF-8 byte such as 0xE2 could be negative as a char and pass for a
        // control byte below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace kyt::kythost
