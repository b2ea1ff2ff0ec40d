/*
 * Turns a registry tree into its text form and back. Writing goes depth first through each root: a
 * key line, its values, then its children, with one path buffer shared by the whole walk, and the
 * finished body is sealed with its hash. Reading runs the other way: the trailer is checked, then
 * a parser takes the body line by line, the first three lines by position and the rest by their
 * leading word. Values attach to the latest key line, so line order carries meaning. The caller's
 * tree is replaced only after every line has passed.
 */
#include "platform/host/registry/store_format.h"

#include <charconv>
#include <cstdint>
#include <set>
#include <vector>

#include "platform/host/base/fnv1a.h"
#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {
namespace {

constexpr std::string_view kMagic = "KytHostRegistry 1";
// Far beyond any real count; it keeps new ids from wrapping into the roots' ids.
constexpr std::uint64_t kMaxNextId = std::uint64_t{1} << 62;
// Lower case serves value data and the checksum. ParseTree compares the checksum as text, so
// changing this case would make existing files fail.
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

std::string Hex64(std::uint64_t v) {
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kHexDigits[v & 0xF];
        v >>= 4;
    }
    return out;
}

// A line break in a name becomes %000A, so a name cannot split its line. A backslash passes
// unchanged and SplitPath takes it as a separator, so key names must not contain one; value names
// may.
void AppendEscaped(std::string& out, std::u16string_view name) {
    for (char16_t c : name) {
        if (c >= 0x20 && c <= 0x7E && c != u'%') {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        for (int shift = 12; shift >= 0; shift -= 4) {
            out.push_back(kUpperHexDigits[(c >> shift) & 0xF]);
        }
    }
}

void AppendKey(std::string& out, const KeyNode& key, std::string& path) {
    const std::size_t mark = path.size();
    if (!path.empty()) {
        path.push_back('\\');
    }
    AppendEscaped(path, key.name);
    out += "key " + std::to_string(key.id) + " " + path + "\n";
    // Values go before the children, since the parser gives a value line to the key line last
    // read.
    for (const ValueEntry& value : key.values) {
        out += "value " + std::to_string(value.type) + " ";
        // Without the dash, a value with no data would leave an empty word, which ParseHexBytes
        // refuses.
        if (value.data.empty()) {
            out.push_back('-');
        }
        for (std::uint8_t b : value.data) {
            out.push_back(kHexDigits[b >> 4]);
            out.push_back(kHexDigits[b & 0xF]);
        }
        out.push_back(' ');
        AppendEscaped(out, value.name);
        out.push_back('\n');
    }
    for (const auto& child : key.children) {
        AppendKey(out, *child.second, path);
    }
    // Back to the parent's path for the next sibling: with "R" on entry, mark is 1, the path grows
    // to "R\A" and the cut leaves "R".
    path.resize(mark);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// An empty text is accepted as an empty name, which the default value needs. On false, `out` may
// hold the part decoded so far.
bool Unescape(std::string_view text, std::u16string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c > 0x7E) {
            return false;
        }
        if (c != '%') {
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        if (text.size() - i < 5) {
            return false;
        }
        unsigned unit = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
            const int digit = HexValue(text[i + k]);
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        out.push_back(static_cast<char16_t>(unit));
        i += 4;
    }
    return true;
}

// The whole text must be the number: "12x" stops short of the end and a value too large for Int
// sets an error, so both fail. Twenty digits are enough for the largest unsigned 64-bit value.
template <class Int>
bool ParseNumber(std::string_view text, Int& out) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    const char* end = text.data() + text.size();
    auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

bool ParseHexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
    out.clear();
    if (text == "-") {
        return true;
    }
    if (text.empty() || text.size() % 2 != 0 || text.size() / 2 > kMaxValueBytes) {
        return false;
    }
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = HexValue(text[i]);
        const int lo = HexValue(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return false;
        }
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

// Splits "a b rest" at the first space; false when there is none.
bool SplitWord(std::string_view text, std::string_view& word, std::string_view& rest) {
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) {
        return false;
    }
    word = text.substr(0, space);
    rest = text.substr(space + 1);
    return true;
}

class Parser {
  public:
    Parser(Tree& tree, std::string& error) : tree_(tree), error_(error) {}

    // `body` must be empty or end with LF, as ParseTree has checked; otherwise `end` would be npos
    // and `end + 1` would wrap to 0, back to the first line.
    bool Run(std::string_view body) {
        std::size_t start = 0;
        while (start < body.size()) {
            const std::size_t end = body.find('\n', start);
            ++line_;
            if (!Line(body.substr(start, end - start))) {
                return false;
            }
            start = end + 1;
        }
        return line_ >= 3 || Fail("header incomplete");
    }

  private:
    bool Fail(const std::string& why) {
        error_ = "line " + std::to_string(line_) + ": " + why;
        return false;
    }

    bool Line(std::string_view text) {
        if (line_ == 1) {
            return text == kMagic || Fail("not a registry file");
        }
        std::string_view word;
        std::string_view rest;
        if (!SplitWord(text, word, rest)) {
            return Fail("malformed line");
        }
        if (line_ == 2) {
            return (word == "generation" && ParseNumber(rest, tree_.generation)) ||
                   Fail("bad generation");
        }
        // Read before any key, because Child checks each id against it.
        if (line_ == 3) {
            return (word == "nextid" && ParseNumber(rest, tree_.nextId) &&
                    tree_.nextId >= kFirstKeyId && tree_.nextId <= kMaxNextId) ||
                   Fail("bad next id");
        }
        if (word == "key") {
            return Key(rest);
        }
        if (word == "value") {
            return Value(rest);
        }
        return Fail("unknown record");
    }

    // Splits before unescaping, so %005C cannot act as a separator; a part that decodes to a
    // backslash is refused. The root counts as a part, hence the depth limit plus one.
    bool SplitPath(std::string_view text, std::vector<std::u16string>& parts) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\\', start);
            std::u16string part;
            if (!Unescape(text.substr(start, end - start), part) || part.empty() ||
                part.size() > kMaxServiceKeyNameChars || part.find(u'\\') != std::u16string::npos) {
                return false;
            }
            parts.push_back(std::move(part));
            if (end == std::string_view::npos) {
                return parts.size() <= kMaxKeyDepth + 1;
            }
            start = end + 1;
        }
    }

    bool Key(std::string_view text) {
        std::string_view idText;
        std::string_view pathText;
        std::uint64_t id = 0;
        std::vector<std::u16string> parts;
        if (!SplitWord(text, idText, pathText) || !ParseNumber(idText, id) ||
            !SplitPath(pathText, parts)) {
            return Fail("malformed key");
        }
        int hive = 0;
        while (hive < kHiveCount && parts[0] != HiveName(static_cast<Hive>(hive))) {
            ++hive;
        }
        if (hive == kHiveCount) {
            return Fail("unknown root");
        }
        if (parts.size() == 1) {
            return Root(static_cast<Hive>(hive), id);
        }
        return Child(static_cast<Hive>(hive), parts, id);
    }

    bool Root(Hive hive, std::uint64_t id) {
        const std::size_t index = static_cast<std::size_t>(hive);
        if (rootSeen_[index] || id != index + 1) {
            return Fail("bad root key");
        }
        rootSeen_[index] = true;
        current_ = &tree_.Root(hive);
        return true;
    }

    // With root, A and B in `parts`, B becomes the name and {A} the path that leads to the parent.
    // Directly below a root nothing is left, and the root itself is the parent.
    bool Child(Hive hive, std::vector<std::u16string>& parts, std::uint64_t id) {
        std::u16string name = std::move(parts.back());
        parts.pop_back();
        parts.erase(parts.begin());
        KeyNode* parent = tree_.Find(hive, parts);
        if (parent == nullptr) {
            return Fail("key before its parent");
        }
        // The folded name is the map key, so "Kyt" and "KYT" under one parent are duplicates.
        std::u16string folded = Upcase(name);
        if (parent->children.count(folded) != 0) {
            return Fail("duplicate key");
        }
        // Ids below kFirstKeyId are kept for the roots, and one at or above nextId could be handed
        // out again to a new key. The insert runs last and catches repeats.
        if (id < kFirstKeyId || id >= tree_.nextId || !ids_.insert(id).second) {
            return Fail("bad key id");
        }
        auto node = std::make_unique<KeyNode>();
        node->id = id;
        node->name = std::move(name);
        // Taken before the move below empties `node`; the object itself stays at the same address.
        current_ = node.get();
        parent->children.emplace(std::move(folded), std::move(node));
        return true;
    }

    // The tests run left to right: the first split cuts the type off `text`, the second the data,
    // and the name is what remains. current_ is null until the first key line, so a value ahead of
    // it fails.
    bool Value(std::string_view text) {
        std::string_view typeText;
        std::string_view dataText;
        std::string_view nameText;
        ValueEntry value;
        if (current_ == nullptr || !SplitWord(text, typeText, text) ||
            !SplitWord(text, dataText, nameText) || !ParseNumber(typeText, value.type) ||
            !ParseHexBytes(dataText, value.data) || !Unescape(nameText, value.name) ||
            value.name.size() > kMaxValueNameChars) {
            return Fail("malformed value");
        }
        if (current_->Value(value.name) != nullptr) {
            return Fail("duplicate value");
        }
        current_->values.push_back(std::move(value));
        return true;
    }

    Tree& tree_;
    std::string& error_;
    std::size_t line_ = 0;
    KeyNode* current_ = nullptr;
    std::set<std::uint64_t> ids_;
    std::array<bool, kHiveCount> rootSeen_{};
};

}  // namespace

std::string SerializeTree(const Tree& tree) {
    std::string out;
    out += kMagic;
    out += "\ngeneration " + std::to_string(tree.generation);
    out += "\nnextid " + std::to_string(tree.nextId) + "\n";
    std::string path;
    for (const auto& root : tree.roots) {
        AppendKey(out, *root, path);
    }
    return SealBody(out);
}

// The hash leaves out the end line itself. A non-empty `body` must end with LF, or ParseTree would
// refuse the result.
std::string SealBody(std::string_view body) {
    std::string out(body);
    out += "end " + Hex64(host::Fnv1a64(body)) + "\n";
    return out;
}

bool ParseTree(std::string_view text, Tree& out, std::string& error) {
    // The trailer is "end " + 16 digits + LF; it is checked first, so a cut or altered file
    // is refused before any of its lines is believed.
    constexpr std::size_t kTrailer = 4 + 16 + 1;
    if (text.size() < kTrailer || text.back() != '\n') {
        error = "file is cut short";
        return false;
    }
    // The trailer has a fixed length, so 21 characters are cut from the end without a search. A
    // text that is just a valid trailer passes here and fails in Run.
    const std::string_view body = text.substr(0, text.size() - kTrailer);
    const std::string_view trailer = text.substr(body.size());
    if ((!body.empty() && body.back() != '\n') || trailer.substr(0, 4) != "end " ||
        trailer.substr(4, 16) != Hex64(host::Fnv1a64(body))) {
        error = "checksum does not match (file cut short or altered)";
        return false;
    }
    Tree tree;
    if (!Parser(tree, error).Run(body)) {
        return false;
    }
    out = std::move(tree);
    return true;
}

}  // namespace kyt::hostreg
