/*
 * Checks the XML reader and the parsers for attribute values against literal input. ParseXml fills
 * a tree of elements that remember their line, or returns false with an error that starts with the
 * line. The value parsers turn one attribute's text into a rectangle, size, flag, colour or image
 * and answer false for anything malformed. The refused inputs mark the edges of each format, so
 * loosening a parser shows up here.
 */
#include <gtest/gtest.h>

#include "kit/markup/values.h"
#include "kit/markup/xml_reader.h"

namespace kyt::kit {
namespace {

TEST(XmlReader, ReadsTheSkinShape) {
    const char* document =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n"
        "<!-- the window -->\n"
        "<Window size=\"600,410\" caption='0,0,0,230'>\n"
        "  <Font id=\"0\" name=\"微软雅黑\" size=\"30\"/>\n"
        "  <Label text=\"a &lt;b&gt; &amp; &quot;c&quot; &apos;d&apos; &#x4E2D;&#25991;\" />\n"
        "  <Text>x<![CDATA[<raw>]]>y<!-- no --></Text>\n"
        "</Window>\n<!-- after -->\n";
    XmlElement root;
    std::string error;
    ASSERT_TRUE(ParseXml(document, root, error)) << error;
    EXPECT_EQ(root.name, "Window");
    EXPECT_EQ(root.line, 3);
    ASSERT_NE(root.Attribute("caption"), nullptr);
    EXPECT_EQ(*root.Attribute("caption"), "0,0,0,230");
    ASSERT_EQ(root.children.size(), 3u);
    EXPECT_EQ(*root.children[0].Attribute("name"), "微软雅黑");
    // The five named entities plus one character reference in hex and one in decimal; both
    // references come out as UTF-8.
    EXPECT_EQ(*root.children[1].Attribute("text"), "a <b> & \"c\" 'd' 中文");
    EXPECT_EQ(root.children[1].line, 5);
    // CDATA content is joined to the text around it with its markup left as it is, and the comment
    // leaves no trace.
    EXPECT_EQ(root.children[2].text, "x<raw>y");
    EXPECT_EQ(root.Attribute("missing"), nullptr);
}

TEST(XmlReader, ErrorsNameTheLine) {
    struct Case {
        std::string document;
        const char* error;
    };
    const Case cases[] = {
        {"", "line 1: no root element"},
        {"<!-- only -->", "line 1: no root element"},
        {"<a>", "line 1: element <a> is not closed"},
        {"<a>\n</b>", "line 2: </b> closes <a>"},
        {"<a/><b/>", "line 1: a second root element"},
        {"text<a/>", "line 1: text outside the root element"},
        {"<a x=1/>", "line 1: an attribute value must be quoted"},
        {"<a x=\"1\" x=\"2\"/>", "line 1: attribute x given twice"},
        {"<a x=\"1\"y=\"2\"/>", "line 1: attributes must be separated by space"},
        {"<a x=\"1/>", "line 1: an unterminated attribute value"},
        {"<a x=\"<\"/>", "line 1: '<' in an attribute value"},
        {"<a x=\"&nbsp;\"/>", "line 1: an unknown entity '&nbsp;'"},
        {"<a x=\"&#0;\"/>", "line 1: an unknown entity '&#0;'"},
        {"<a x=\"&#xD800;\"/>", "line 1: an unknown entity '&#xD800;'"},
        {"<a x=\"&#x110000;\"/>", "line 1: an unknown entity '&#x110000;'"},
        {"<a x=\"&amp\"/>", "line 1: an unterminated entity"},
        {"<a>&lt</a>", "line 1: an unterminated entity"},
        {"<!DOCTYPE a><a/>", "line 1: document type declarations are not supported"},
        {"<a><!-- open</a>", "line 1: unterminated '<!--'"},
        {"<a><![CDATA[x</a>", "line 1: an unterminated CDATA section"},
        {"<a x", "line 1: '=' expected after attribute x"},
        {"<a", "line 1: an unterminated start tag <a>"},
        {"<>", "line 1: a name was expected"},
        {"<a>\n\n<?pi?></a>", "line 3: a declaration inside an element"},
    };
    for (const Case& c : cases) {
        // Adds the document to any failure message, since the cases share the same checks.
        SCOPED_TRACE(c.document);
        XmlElement root;
        std::string error;
        EXPECT_FALSE(ParseXml(c.document, root, error));
        EXPECT_EQ(error, c.error);
    }
}

// Pins the exact limit: kXmlMaxDepth nested elements are read, and one more around them fails.
TEST(XmlReader, NestingIsLimited) {
    std::string deep;
    for (std::size_t i = 0; i < kXmlMaxDepth; ++i) {
        deep += "<a>";
    }
    std::string closed = deep;
    for (std::size_t i = 0; i < kXmlMaxDepth; ++i) {
        closed += "</a>";
    }
    XmlElement root;
    std::string error;
    EXPECT_TRUE(ParseXml(closed, root, error)) << error;
    EXPECT_FALSE(ParseXml("<a>" + closed + "</a>", root, error));
    EXPECT_EQ(error, "line 1: elements nested too deeply");
}

TEST(MarkupValues, ReadStrictly) {
    Rect rect;
    EXPECT_TRUE(ParseRect("574,6,592,24", rect));
    EXPECT_EQ(rect, (Rect{574, 6, 592, 24}));
    // Spaces around the numbers are allowed, and a rectangle may have negative edges; a size may
    // not, as the "-1,4" below shows.
    EXPECT_TRUE(ParseRect(" -1, 2 ,3,4", rect));
    EXPECT_EQ(rect, (Rect{-1, 2, 3, 4}));
    for (const char* bad : {"1,2,3", "1,2,3,4,5", "1,,3,4", "a,2,3,4", "", "99999999,0,0,0"}) {
        EXPECT_FALSE(ParseRect(bad, rect)) << bad;
    }
    Size size;
    EXPECT_TRUE(ParseSize("600,410", size));
    EXPECT_EQ(size.cx, 600);
    EXPECT_FALSE(ParseSize("-1,4", size));
    bool flag = false;
    EXPECT_TRUE(ParseBool("true", flag) && flag);
    EXPECT_FALSE(ParseBool("1", flag));
    Color color = 0;
    EXPECT_TRUE(ParseColor("#FF2684F0", color));
    EXPECT_EQ(color, 0xFF2684F0u);
    // Six digits after '#' mean an opaque colour: the alpha becomes FF. Hex digits may be in
    // either case.
    EXPECT_TRUE(ParseColor("#2684f0", color));
    EXPECT_EQ(color, 0xFF2684F0u);
    EXPECT_TRUE(ParseColor("0x80000000", color));
    EXPECT_EQ(color, 0x80000000u);
    // The prefix is required and the digit count is exact. Six digits pass after '#' but not after
    // 0x.
    for (const char* bad : {"FF2684F0", "#FF2684F", "#GG2684F0", "0x123456", ""}) {
        EXPECT_FALSE(ParseColor(bad, color)) << bad;
    }
}

TEST(MarkupValues, ImageDescriptors) {
    ImageSpec image;
    // Without the file= form the whole string is the path, and no source rectangle is set.
    ASSERT_TRUE(ParseImage("common/close_no.png", image));
    EXPECT_EQ(image.file, "common/close_no.png");
    EXPECT_FALSE(image.source);
    ASSERT_TRUE(
        ParseImage("file='common/select_no.png' source='0,0,16,16' dest='0,2,16,18'", image));
    EXPECT_EQ(image.file, "common/select_no.png");
    EXPECT_EQ(*image.source, (Rect{0, 0, 16, 16}));
    EXPECT_EQ(*image.dest, (Rect{0, 2, 16, 18}));
    // An unknown key, an unclosed quote, a missing file and a rectangle of two numbers: each one
    // fails the whole descriptor.
    for (const char* bad :
         {"file='a.png' fade='1'", "file='a.png", "source='0,0,1,1'", "file='a.png' dest='1,2'"}) {
        EXPECT_FALSE(ParseImage(bad, image)) << bad;
    }
}

}  // namespace
}  // namespace kyt::kit
