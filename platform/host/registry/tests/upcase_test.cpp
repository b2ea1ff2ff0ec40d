// The fixed upper-case table behind name comparison.
#include <gtest/gtest.h>

#include "platform/host/registry/upcase.h"

namespace kyt::hostreg {
namespace {

TEST(HostRegistryUpcase, MapsLettersOfTheCommonScriptsAndNothingElse) {
    struct Case {
        char16_t in;
        char16_t out;
    };
    // U+00F7 is the division sign, which sits among the lower-case Latin letters but is none.
    // U+00FF maps out of its block to U+0178. The sharp s, the dotless i and the long s stay as
    // they are, although full Unicode rules would upper-case them. The final sigma becomes the
    // ordinary capital sigma. An unpaired surrogate passes through.
    const Case cases[] = {
        {u'a', u'A'},
        {u'z', u'Z'},
        {u'A', u'A'},
        {u'_', u'_'},
        {u'\u00e9', u'\u00c9'},
        {u'\u00f7', u'\u00f7'},
        {u'\u00ff', u'\u0178'},
        {u'\u00df', u'\u00df'},
        {u'\u0101', u'\u0100'},
        {u'\u0131', u'\u0131'},
        {u'\u017e', u'\u017d'},
        {u'\u017f', u'\u017f'},
        {u'\u03c2', u'\u03a3'},
        {u'\u03c9', u'\u03a9'},
        {u'\u0430', u'\u0410'},
        {u'\u0451', u'\u0401'},
        {u'\u04c2', u'\u04c1'},
        {u'\u0561', u'\u0531'},
        {u'\uff41', u'\uff21'},
        {u'\u8f6f', u'\u8f6f'},
        {static_cast<char16_t>(0xD800), static_cast<char16_t>(0xD800)},
    };
    for (const Case& c : cases) {
        // Compared as numbers so that a failure prints code values.
        EXPECT_EQ(static_cast<unsigned>(UpcaseUnit(c.in)), static_cast<unsigned>(c.out))
            << std::hex << static_cast<unsigned>(c.in);
    }
}

TEST(HostRegistryUpcase, ComparesWholeNames) {
    EXPECT_TRUE(NamesEqual(u"KytGDSvc", u"KytGdSvc"));
    EXPECT_TRUE(NamesEqual(u"Kyt软件", u"KYT软件"));
    // A trailing space is part of the name.
    EXPECT_FALSE(NamesEqual(u"Kyt", u"Kyt "));
    EXPECT_FALSE(NamesEqual(u"a", u"b"));
    EXPECT_EQ(Upcase(u"WOW6432Node"), u"WOW6432NODE");
}

}  // namespace
}  // namespace kyt::hostreg
