// A small XML reader for skin files: elements, attributes (single or double quotes), UTF-8
// text, the five predefined entities and numeric character references, comments, CDATA,
// and the <?xml ...?> declaration. No DTDs. Input is bounds-checked; nesting is limited.
// Errors name the line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kyt::kit {

struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;  // in document order
    std::vector<XmlElement> children;
    std::string text;  // the element's character data, concatenated
    int line = 0;

    // The attribute's value, or null.
    const std::string* Attribute(std::string_view attribute) const;
};

constexpr std::size_t kXmlMaxDepth = 64;
constexpr std::size_t kXmlMaxSize = 4u << 20;

// The document's root element. False, with "line N: reason" in `error`, for malformed
// input (including a second root or text outside the root).
bool ParseXml(std::string_view document, XmlElement& root, std::string& error);

}  // namespace kyt::kit
