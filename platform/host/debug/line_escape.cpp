/*
 * Makes free text fit into one tab-separated line and gets it back. A writer passes each text
 * through AppendEscaped and puts raw tabs between the fields; a reader must call SplitFields first
 * and Unescape on each piece after, since a restored tab would otherwise count as a separator.
 */
#include "platform/host/debug/line_escape.h"

namespace kyt::os::host {
namespace {

// Takes lower-case digits only, the form AppendEscaped writes; "\x1F" is a broken escape.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

void AppendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    for (char c : text) {
        // Without the cast, UTF-8 bytes of 0x80 and up could be negative and pass for control
        // bytes below 0x20.
        auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
}

bool Unescape(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i >= text.size()) {
            return false;
        }
        char c = text[i];
        if (c == 'x') {
            // Both digits must lie inside the text before they are read. For "\x1f", hi is 1 and
            // lo is 15, giving byte 31.
            int hi = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
            int lo = hi >= 0 ? HexValue(text[i + 2]) : -1;
            if (lo < 0) {
                return false;
            }
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '\\' || c == 'r' || c == 'n' || c == 't') {
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : '\\';
        } else {
            return false;
        }
    }
    return true;
}

bool SplitFields(std::string_view line, std::size_t count, std::vector<std::string_view>& fields) {
    fields.clear();
    // At most count - 1 tabs are consumed, so further tabs stay in the last field.
    while (fields.size() + 1 < count) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return true;
}

}  // namespace kyt::os::host
