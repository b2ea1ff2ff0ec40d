#include "platform/host/batch/batch_text.h"

namespace kyt::host {

std::u16string ExpandPercents(const std::u16string& line, const std::u16string& arg0,
                              const BatchVariables* variables, bool* named) {
    std::u16string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != u'%') {
            out += line[i];
            continue;
        }
        if (i + 1 >= line.size()) {
            break;  // a lone % at the end goes away
        }
        char16_t next = line[i + 1];
        if (next == u'%') {
            out += u'%';
            ++i;
        } else if (next == u'0') {
            out += arg0;
            ++i;
        } else if ((next >= u'1' && next <= u'9') || next == u'*') {
            ++i;
        } else {
            size_t close = line.find(u'%', i + 1);
            if (close != std::u16string::npos) {
                const std::u16string name = Lower(line.substr(i + 1, close - i - 1));
                if (named != nullptr) {
                    *named = true;
                }
                // An unset variable expands to nothing.
                if (variables != nullptr) {
                    const auto found = variables->find(name);
                    out += found != variables->end() ? found->second : std::u16string();
                }
                i = close;
            }
        }
    }
    return out;
}

bool IsDelimiter(char16_t c) {
    return c == u' ' || c == u'\t' || c == u',' || c == u';' || c == u'=';
}

// Leaves pos on the delimiter that ended the word. An empty result means that the text is used up,
// since an empty quoted word still comes back as its two quotes. An unclosed quote runs to the end
// of the text.
std::u16string NextWord(const std::u16string& text, size_t& pos) {
    while (pos < text.size() && IsDelimiter(text[pos])) {
        ++pos;
    }
    size_t start = pos;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        if (text[pos] == u'"') {
            quoted = !quoted;
        } else if (!quoted && IsDelimiter(text[pos])) {
            break;
        }
    }
    return text.substr(start, pos - start);
}

std::u16string Unquote(const std::u16string& word) {
    std::u16string out;
    for (char16_t c : word) {
        if (c != u'"') {
            out += c;
        }
    }
    return out;
}

std::u16string Lower(std::u16string text) {
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return text;
}

std::u16string TrimBlanks(const std::u16string& text) {
    size_t start = text.find_first_not_of(u" \t");
    if (start == std::u16string::npos) {
        return {};
    }
    size_t end = text.find_last_not_of(u" \t");
    return text.substr(start, end - start + 1);
}

std::vector<std::string> SplitLines(std::string_view script) {
    std::vector<std::string> lines;
    size_t start = 0;
    // A line end that closes the script opens no further line: start then equals the size and the
    // loop stops.
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        size_t stop = end == std::string_view::npos ? script.size() : end;
        std::string line(script.substr(start, stop - start));
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return lines;
}

bool ParseNumber(const std::u16string& text, long& value) {
    size_t i = text.empty() || (text[0] != u'-' && text[0] != u'+') ? 0 : 1;
    if (i >= text.size() || text.size() - i > 9) {
        return false;  // nine digits: no overflow of a 32-bit long either
    }
    long magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') {
            return false;
        }
        magnitude = magnitude * 10 + (text[i] - u'0');
    }
    value = text[0] == u'-' ? -magnitude : magnitude;
    return true;
}

}  // namespace kyt::host
