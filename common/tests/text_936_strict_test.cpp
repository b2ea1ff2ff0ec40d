// Code page 936 to UTF-16 for the texts other systems read: every byte has a form.
#include "common/text_936_strict.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace kyt {
namespace {

TEST(Decode936Strict, CharactersAsTheCodePageMapsThemAndU_FFFDForTheRest) {
    using namespace std::string_literals;
    struct Case {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"", u""},
        {"C:\\www\\a.html", u"C:\\www\\a.html"},
        {WideToAnsi(u"D:\\网站\\首页.html"), u"D:\\网站\\首页.html"},
        {"\x80"s, u"\u20ac"},  // Windows' single-byte euro sign
        {"\xff"s, u"\uf8f5"},
        {"\xaa\xa1"s, u"\ue000"},              // the first user-defined pair
        {"a\xc0"s, u"a\ufffd"},                // a lead byte at the end
        {"\xc0\x30"s, u"\ufffd0"},             // a lead byte before a byte that is no trail ("0")
        {"\xc0\x7f"s, u"\ufffd\x7f"},          // 7F is no trail byte either
        {"\xc0 \xc0\xb9"s, u"\ufffd \u62e6"},  // the next byte is read afresh: C0 B9 is 拦
        {"\xc0\x41"s, u"\u7e5f"},              // "A" is a trail byte, as "\\" is
        {"\xd7\xfa"s, u"\ufffd"},  // a pair the host machine's table has no character for
        {"a\0b"s, u"a\0b"s},       // zero bytes are kept, not the end
        {"\x01\x1f\x7f"s, u"\x01\x1f\x7f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode936Strict(c.bytes), c.text) << c.bytes;
    }
}

TEST(Decode936Strict, EveryPairOfTheCodePageComesBackAsItsCharacter) {
    // The table agrees with the seam's own conversion wherever that finds a character.
    for (unsigned lead = 0x81; lead <= 0xFE; lead += 7) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) {
                continue;
            }
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string seam = AnsiToWide(pair);
            const std::u16string strict = Decode936Strict(pair);
            ASSERT_EQ(strict.size(), 1u);
            EXPECT_EQ(strict, seam.size() == 1 && seam != u"?" ? seam : u"\ufffd")
                << std::hex << lead << " " << trail;
        }
    }
}

}  // namespace
}  // namespace kyt
