#include "tools/scenario/scenario_line.h"

namespace kyt::tool::scenario {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view TrimRight(std::string_view text) {
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Reads one value at text[pos]: a quoted text or a bare run up to the next blank.
bool ReadValue(std::string_view text, size_t& pos, std::string& value, std::string& error) {
    if (pos < text.size() && text[pos] == '"') {
        const size_t close = text.find('"', pos + 1);
        if (close == std::string_view::npos) {
            error = "unterminated quote";
            return false;
        }
        value.assign(text.substr(pos + 1, close - pos - 1));
        pos = close + 1;
        if (pos < text.size() && !IsBlank(text[pos])) {
            error = "text after closing quote";
            return false;
        }
        return true;
    }
    const size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos]))
        ++pos;
    value.assign(text.substr(start, pos - start));
    return true;
}

// A key is the non-empty text before the first '=' of an unquoted word.
size_t KeyLength(std::string_view text, size_t pos) {
    size_t end = pos;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != '=' && text[end] != '"') {
        ++end;
    }
    if (end == pos || end >= text.size() || text[end] != '=')
        return 0;
    return end - pos;
}

bool ReadWord(std::string_view text, size_t& pos, Word& word, std::string& error) {
    const size_t keyLength = KeyLength(text, pos);
    if (keyLength > 0) {
        word.keyed = true;
        word.key.assign(text.substr(pos, keyLength));
        pos += keyLength + 1;
    }
    return ReadValue(text, pos, word.value, error);
}

}  // namespace

bool IsBlankOrComment(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos == text.size() || text[pos] == '#';
}

bool SplitLine(std::string_view text, Line& line, std::string& error) {
    text = TrimRight(text);
    line = Line{};
    size_t pos = 0;
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < text.size() && !IsBlank(text[pos]))
        ++pos;
    line.command.assign(text.substr(start, pos - start));
    while (pos < text.size()) {
        if (IsBlank(text[pos])) {
            ++pos;
            continue;
        }
        Word word;
        if (!ReadWord(text, pos, word, error))
            return false;
        line.words.push_back(std::move(word));
    }
    return true;
}

}  // namespace kyt::tool::scenario
