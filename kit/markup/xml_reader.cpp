/*
 * Reads a subset of XML into a tree of XmlElement by recursive descent. Document handles what
 * surrounds the root, Element reads a start tag with its attributes, and Content gathers text and
 * calls Element again for children until EndTag finds the closing name. The methods share one
 * position and one line count, which only move forward. The first failure stores a message with
 * its line number and returns false through all the callers, so reading stops there.
 */
#include "kit/markup/xml_reader.h"

#include "kit/markup/values.h"

#include <cstdint>

namespace kyt::kit {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up count as name characters, so UTF-8 names pass undecoded. A name may also
// begin with a digit, '-' or '.'.
bool IsNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':' || u >= 0x80;
}

// The code must be at most 0x10FFFF and no surrogate, which CharReference checks before the call.
// For 0x20AC the three-byte branch gives E2 82 AC.
void AppendUtf8(uint32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A recursive-descent reader over the document; every look checks the end first.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    bool Document(XmlElement& root, std::string& error) {
        if (text_.size() > kXmlMaxSize) {
            return Fail("the document is too large", error);
        }
        // Skips a UTF-8 byte order mark, which would otherwise count as text outside the root.
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
            pos_ = 3;
        }
        bool haveRoot = false;
        while (true) {
            SkipSpace();
            if (AtEnd()) {
                break;
            }
            if (!Peek('<')) {
                return Fail("text outside the root element", error);
            }
            if (Starts("<?")) {
                if (!SkipUntil("?>", error)) {
                    return false;
                }
            } else if (Starts("<!--")) {
                if (!SkipUntil("-->", error)) {
                    return false;
                }
            } else if (Starts("<!")) {
                // Comments begin with "<!" too, so they must be tested before this.
                return Fail("document type declarations are not supported", error);
            } else if (haveRoot) {
                return Fail("a second root element", error);
            } else {
                if (!Element(root, 1, error)) {
                    return false;
                }
                haveRoot = true;
            }
        }
        return haveRoot || Fail("no root element", error);
    }

  private:
    bool AtEnd() const { return pos_ >= text_.size(); }
    bool Peek(char c) const { return !AtEnd() && text_[pos_] == c; }
    bool Starts(std::string_view s) const { return text_.substr(pos_, s.size()) == s; }

    // Steps byte by byte so that line_ counts each line feed passed; CR LF counts as one line. It
    // stops at the end even when count is larger, which keeps pos_ within the text.
    void Advance(std::size_t count) {
        for (std::size_t i = 0; i < count && !AtEnd(); ++i) {
            if (text_[pos_] == '\n') {
                ++line_;
            }
            ++pos_;
        }
    }
    void SkipSpace() {
        while (!AtEnd() && IsSpace(text_[pos_])) {
            Advance(1);
        }
    }
    bool Fail(const std::string& reason, std::string& error) const {
        error = "line " + std::to_string(line_) + ": " + reason;
        return false;
    }
    bool SkipUntil(std::string_view end, std::string& error) {
        const std::size_t found = text_.find(end, pos_);
        // Nothing has been consumed yet, so the message gives the line where the construct opened.
        if (found == std::string_view::npos) {
            return Fail("unterminated '" + std::string(text_.substr(pos_, 4)) + "'", error);
        }
        Advance(found + end.size() - pos_);
        return true;
    }

    bool Name(std::string& name, std::string& error) {
        const std::size_t start = pos_;
        while (!AtEnd() && IsNameChar(text_[pos_])) {
            Advance(1);
        }
        if (pos_ == start) {
            return Fail("a name was expected", error);
        }
        name.assign(text_.substr(start, pos_ - start));
        return true;
    }

    bool Entity(std::string& out, std::string& error) {
        const std::size_t semi = text_.find(';', pos_);
        // pos_ is at the '&'. The limit keeps a stray '&' from pairing with a distant ';': in
        // &#x10FFFF; the ';' is 9 characters on, so 12 leaves room for a few leading zeros.
        if (semi == std::string_view::npos || semi - pos_ > 12) {
            return Fail("an unterminated entity", error);
        }
        const std::string_view body = text_.substr(pos_ + 1, semi - pos_ - 1);
        if (body == "lt") {
            out += '<';
        } else if (body == "gt") {
            out += '>';
        } else if (body == "amp") {
            out += '&';
        } else if (body == "quot") {
            out += '"';
        } else if (body == "apos") {
            out += '\'';
        } else if (!CharReference(body, out)) {
            return Fail("an unknown entity '&" + std::string(body) + ";'", error);
        }
        // The character added is not scanned again, so &amp;lt; yields the four characters &lt;
        // and not '<'.
        Advance(semi + 1 - pos_);
        return true;
    }

    static bool CharReference(std::string_view body, std::string& out) {
        if (body.size() < 2 || body[0] != '#') {
            return false;
        }
        // Only a small 'x' marks hexadecimal: &#x41; and &#65; both give 'A', while &#X41; fails
        // at the 'X'.
        const bool hex = body[1] == 'x';
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return false;
        }
        uint32_t code = 0;
        for (char c : digits) {
            const int digit = DigitValue(c, hex);
            if (digit < 0) {
                return false;
            }
            code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
            // Checked after each digit, so the next step gives at most 0x10FFFFF and code cannot
            // wrap round to a valid value.
            if (code > 0x10FFFF) {
                return false;
            }
        }
        if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        AppendUtf8(code, out);
        return true;
    }

    bool AttributeValue(std::string& value, std::string& error) {
        if (!Peek('"') && !Peek('\'')) {
            return Fail("an attribute value must be quoted", error);
        }
        // The value ends at the same kind of quote, so the other kind may stand inside it.
        const char quote = text_[pos_];
        Advance(1);
        while (!AtEnd() && text_[pos_] != quote) {
            if (text_[pos_] == '<') {
                return Fail("'<' in an attribute value", error);
            }
            if (text_[pos_] == '&') {
                if (!Entity(value, error)) {
                    return false;
                }
                continue;
            }
            value += text_[pos_];
            Advance(1);
        }
        if (AtEnd()) {
            return Fail("an unterminated attribute value", error);
        }
        Advance(1);
        return true;
    }

    bool Attributes(XmlElement& element, std::string& error) {
        while (true) {
            const std::size_t before = pos_;
            SkipSpace();
            if (AtEnd()) {
                return Fail("an unterminated start tag <" + element.name + ">", error);
            }
            if (Peek('/') || Peek('>')) {
                return true;
            }
            // No space was skipped and the tag has not ended, as between the two in a="1"b="2".
            if (pos_ == before) {
                return Fail("attributes must be separated by space", error);
            }
            std::string name;
            std::string value;
            if (!Name(name, error)) {
                return false;
            }
            SkipSpace();
            if (!Peek('=')) {
                return Fail("'=' expected after attribute " + name, error);
            }
            Advance(1);
            SkipSpace();
            if (!AttributeValue(value, error)) {
                return false;
            }
            // A repeated name is refused, so a lookup by name has one answer. This must come
            // before the name is moved from below.
            if (element.Attribute(name) != nullptr) {
                return Fail("attribute " + name + " given twice", error);
            }
            element.attributes.emplace_back(std::move(name), std::move(value));
        }
    }

    bool Element(XmlElement& element, std::size_t depth, std::string& error) {
        // Checked before going deeper, so the limit also bounds the use of the stack; the root has
        // depth 1.
        if (depth > kXmlMaxDepth) {
            return Fail("elements nested too deeply", error);
        }
        // pos_ is still at the '<', so this is the line where the tag opens, even if its
        // attributes run over several lines.
        element.line = line_;
        Advance(1);  // '<'
        if (!Name(element.name, error) || !Attributes(element, error)) {
            return false;
        }
        if (Starts("/>")) {
            Advance(2);
            return true;
        }
        Advance(1);  // '>'
        return Content(element, depth, error);
    }

    // The order of the tests matters: "<!--" and "<![CDATA[" also start with "<!", which is
    // refused, and all of these start with '<', which opens a child.
    bool Content(XmlElement& element, std::size_t depth, std::string& error) {
        while (!AtEnd()) {
            if (Starts("</")) {
                return EndTag(element, error);
            }
            if (Starts("<!--")) {
                if (!SkipUntil("-->", error)) {
                    return false;
                }
            } else if (Starts("<![CDATA[")) {
                if (!CData(element.text, error)) {
                    return false;
                }
            } else if (Starts("<?") || Starts("<!")) {
                return Fail("a declaration inside an element", error);
            } else if (Peek('<')) {
                element.children.emplace_back();
                // The reference from back() holds while the child is read, since the recursion
                // adds only to the child's own lists.
                if (!Element(element.children.back(), depth + 1, error)) {
                    return false;
                }
            } else if (Peek('&')) {
                if (!Entity(element.text, error)) {
                    return false;
                }
            } else {
                // Text before, between and after children joins into one string, so "x", a child
                // and "y" give "xy"; spaces and line breaks are kept.
                element.text += text_[pos_];
                Advance(1);
            }
        }
        return Fail("element <" + element.name + "> is not closed", error);
    }

    bool CData(std::string& out, std::string& error) {
        // Nine is the length of "<![CDATA[". What follows is copied as it is, so '&' and '<' stand
        // for themselves.
        Advance(9);
        const std::size_t end = text_.find("]]>", pos_);
        if (end == std::string_view::npos) {
            return Fail("an unterminated CDATA section", error);
        }
        out.append(text_.substr(pos_, end - pos_));
        Advance(end + 3 - pos_);
        return true;
    }

    bool EndTag(const XmlElement& element, std::string& error) {
        Advance(2);
        std::string name;
        if (!Name(name, error)) {
            return false;
        }
        SkipSpace();
        if (!Peek('>')) {
            return Fail("'>' expected in </" + name + ">", error);
        }
        if (name != element.name) {
            return Fail("</" + name + "> closes <" + element.name + ">", error);
        }
        Advance(1);
        return true;
    }

    // A view, not a copy: the caller's document must live until ParseXml returns. The tree holds
    // strings of its own and does not need it afterwards.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

}  // namespace

// Compares names byte for byte, so case counts. The pointer leads into this element and holds
// until its attributes change or it is destroyed; null when the name is missing.
const std::string* XmlElement::Attribute(std::string_view attribute) const {
    for (const auto& pair : attributes) {
        if (pair.first == attribute) {
            return &pair.second;
        }
    }
    return nullptr;
}

bool ParseXml(std::string_view document, XmlElement& root, std::string& error) {
    // Clears what an earlier parse left. After a failure root holds the part read so far, so
    // callers must go by the return value.
    root = XmlElement{};
    return Reader(document).Document(root, error);
}

}  // namespace kyt::kit
