/*
 * Finds and places "key=value" lines under "[section]" headers in a text held as a vector of
 * lines. FindProfileValue and PlanProfileWrite both start from SectionStart and stop at the next
 * header, so only the first section of a name is searched. PlanProfileWrite changes nothing; it
 * returns what to do and at which line index. SectionOf and EntryOf return views into the caller's
 * lines, valid only while those stay unchanged.
 */
#include "platform/host/files/profile_format.h"

#include "platform/host/machine/ascii_case.h"

namespace kyt::os::host {
namespace {

bool IsBlank(char16_t c) {
    // A carriage return counts as blank, so lines split at the line feed alone still match.
    return c == u' ' || c == u'\t' || c == u'\r';
}

std::u16string_view Trim(std::u16string_view s) {
    while (!s.empty() && IsBlank(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsBlank(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    return EqualsIgnoringAsciiCase(Trim(a), Trim(b));
}

// The section name of a header line, or nothing.
std::optional<std::u16string_view> SectionOf(std::u16string_view line) {
    line = Trim(line);
    if (line.empty() || line.front() != u'[') {
        return std::nullopt;
    }
    std::size_t close = line.find(u']');
    // For "[abc]" close is 4 and the length 3, giving "abc"; without a closing bracket the rest of
    // the line is the name.
    std::u16string_view name =
        line.substr(1, close == std::u16string_view::npos ? line.npos : close - 1);
    return name;
}

struct Entry {
    std::u16string_view key;
    std::u16string_view value;
};

std::optional<Entry> EntryOf(std::u16string_view line) {
    line = Trim(line);
    std::size_t eq = line.find(u'=');
    if (line.empty() || line.front() == u';' || eq == std::u16string_view::npos) {
        return std::nullopt;
    }
    // Cut at the first equals sign: "a=b=c" has key "a" and value "b=c".
    return Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::u16string_view Unquote(std::u16string_view value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        // One matching pair goes; blanks inside it survive, as EntryOf trimmed only outside the
        // quotes.
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Index of the first line of the wanted section's body, or lines.size() + 1.
std::size_t SectionStart(const std::vector<std::u16string>& lines, std::u16string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionOf(lines[i]);
        if (name && SameName(*name, section)) {
            return i + 1;
        }
    }
    // lines.size() itself is a valid start, for a header on the last line, so "not found" needs
    // one more.
    return lines.size() + 1;
}

}  // namespace

std::optional<std::u16string> FindProfileValue(const std::vector<std::u16string>& lines,
                                               std::u16string_view section,
                                               std::u16string_view key) {
    for (std::size_t i = SectionStart(lines, section); i < lines.size() && !SectionOf(lines[i]);
         ++i) {
        auto entry = EntryOf(lines[i]);
        if (entry && SameName(entry->key, key)) {
            return std::u16string(Unquote(entry->value));
        }
    }
    return std::nullopt;
}

ProfileEdit PlanProfileWrite(const std::vector<std::u16string>& lines, std::u16string_view section,
                             std::u16string_view key) {
    std::size_t start = SectionStart(lines, section);
    if (start > lines.size()) {
        return {ProfileEdit::kAppendSection, lines.size()};
    }
    std::size_t insertAt = start;
    for (std::size_t i = start; i < lines.size() && !SectionOf(lines[i]); ++i) {
        auto entry = EntryOf(lines[i]);
        if (entry && SameName(entry->key, key)) {
            return {ProfileEdit::kReplace, i};
        }
        if (!Trim(lines[i]).empty()) {
            // Keeps a new key above trailing blank lines: with "[a]", "x=1", an empty line and
            // "[b]", a new key of "a" goes to index 2.
            insertAt = i + 1;
        }
    }
    return {ProfileEdit::kInsert, insertAt};
}

// Drops spaces at the end only; leading spaces stay, and a tab at the end stops the loop.
std::u16string TrimDefault(std::u16string_view fallback) {
    while (!fallback.empty() && fallback.back() == u' ') {
        fallback.remove_suffix(1);
    }
    return std::u16string(fallback);
}

}  // namespace kyt::os::host
