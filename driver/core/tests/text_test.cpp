#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"
#include "driver/core/text_scan.h"

namespace kyt::core::test {
namespace {

struct FindCase {
    std::string haystack, needle;
    bool found;
    int32_t position;
};

TEST(FindText, FirstOccurrenceIgnoringAsciiCaseOnly) {
    // In the last row the needle fails at 0, 1 and 2 after matching two bytes each time, so the
    // search has to restart one byte further on, not after the partial match.
    const std::vector<FindCase> cases = {
        {"abc", "", true, 0},
        {"", "", true, 0},
        {"", "a", false, 0},
        {"ab", "abc", false, 0},
        {"ABC", "abc", true, 0},
        {"xxAbCab", "abc", true, 2},
        {"\\Web\\a.LOG\\", ".log", true, 6},
        {"a\xC4\xE3z", "\xC4\xE3", true, 1},
        // Only A-Z/a-z fold: 0xC4 and 0xE4 differ by 0x20 but are not letters.
        {"\xC4", "\xE4", false, 0},
        {"[", "{", false, 0},
        {"aaaaab", "aab", true, 3},
    };
    for (const FindCase& c : cases) {
        int32_t position = -1;
        EXPECT_EQ(FindText(T(c.haystack), T(c.needle), &position), c.found) << c.haystack;
        if (c.found) {
            EXPECT_EQ(position, c.position) << c.haystack;
        }
    }
}

TEST(FindText, PositionsBeyondInt16AreReportedWhole) {
    // 40000 is above 32767, so a position kept in a signed 16-bit value would come out negative.
    std::string hay(40000, 'a');
    hay += "needle";
    int32_t position = 0;
    ASSERT_TRUE(FindText(T(hay), T("NEEDLE"), &position));
    EXPECT_EQ(position, 40000);
    EXPECT_FALSE(StartsWith(T(hay), T("needle")));
}

// The word-wise fold of both drivers' widths (the 32-bit one runs only in the i686
// driver): each byte value, at each place in the word, folds as FoldByte does.
template <typename W>
void ExpectWordFoldsEachByte() {
    for (size_t at = 0; at < sizeof(W); ++at) {
        for (unsigned value = 0; value < 256; ++value) {
            uint8_t bytes[sizeof(W)];
            for (size_t k = 0; k < sizeof(W); ++k)
                bytes[k] = static_cast<uint8_t>(k == at ? value : 0x5A + 0x25 * k);
            W word;
            std::memcpy(&word, bytes, sizeof word);
            const W folded = FoldWord(word);
            std::memcpy(bytes, &folded, sizeof folded);
            for (size_t k = 0; k < sizeof(W); ++k) {
                const auto raw = static_cast<uint8_t>(k == at ? value : 0x5A + 0x25 * k);
                ASSERT_EQ(bytes[k], FoldByte(raw)) << "byte " << value << " at " << at;
            }
        }
    }
}

TEST(TextHelpers, WordFoldIsFoldByteOnEachByte) {
    ExpectWordFoldsEachByte<uint32_t>();
    ExpectWordFoldsEachByte<uint64_t>();
}

TEST(TextHelpers, StartsAndEndsWith) {
    EXPECT_TRUE(StartsWith(T("\\Device\\X\\a"), T("\\device\\x\\")));
    EXPECT_FALSE(StartsWith(T("x\\Device"), T("\\Device")));
    EXPECT_TRUE(EndsWith(T("a.TXT"), T(".txt")));
    EXPECT_TRUE(EndsWith(T("abc"), T("")));
    EXPECT_FALSE(EndsWith(T("ab"), T("abc")));
    EXPECT_FALSE(EndsWith(T("abc"), T("b")));
}

TEST(TextHelpers, CountParts) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"\\", 1},
        {"a", 1},
        {"a\\b", 2},
        {"\\a\\b", 3},
        {"\\a\\b\\", 3},
        {"a\\\\b", 3},
        {"", 1},
        // 嘰 is 87 5C in code page 936: its second byte is no separator.
        {"a\\\x87\\", 2},
        {"a\\\x87\\\\b", 3},
        {"\x87\\", 1},
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(CountParts(T(text), T("\\")), parts) << text;
}

class SplitTest : public CoreTest {
  protected:
    // The pieces are copied out before the list is released, since releasing frees their bytes.
    // After a failed split the list is empty and the release does nothing.
    std::vector<std::string> Split(const std::string& text, bool* ok) {
        PieceList list{};
        *ok = SplitPath(fake, T(text), T("\\"), &list);
        std::vector<std::string> out;
        for (int32_t i = 0; i < list.count; ++i) {
            out.emplace_back(list.pieces[i].buffer, list.pieces[i].length);
            // Owned pieces are always followed by a zero byte.
            EXPECT_EQ(list.pieces[i].buffer[list.pieces[i].length], 0);
        }
        ReleasePieces(fake, &list);
        return out;
    }
};

TEST_F(SplitTest, DropsEmptyPieces) {
    bool ok = false;
    using V = std::vector<std::string>;
    EXPECT_EQ(Split("\\??\\C:\\a\\\\b.txt", &ok), (V{"??", "C:", "a", "b.txt"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Split("\\\\x\\", &ok), (V{"x"}));
    EXPECT_EQ(Split("b.txt", &ok), (V{"b.txt"}));
    // A lone separator is a successful split with no pieces, unlike the empty text in the next
    // test, which fails.
    EXPECT_EQ(Split("\\", &ok), V{});
    EXPECT_TRUE(ok);
}

TEST_F(SplitTest, KeepsDoubleByteCharactersWhole) {
    bool ok = false;
    using V = std::vector<std::string>;
    // 嘰 (87 5C) and 网 (CD F8): only whole characters separate.
    EXPECT_EQ(Split("\\??\\D:\\\x87\\\\new.html", &ok), (V{"??", "D:", "\x87\\", "new.html"}));
    EXPECT_TRUE(ok);
    EXPECT_EQ(Split("\\\xCD\xF8\\\x87\\", &ok), (V{"\xCD\xF8", "\x87\\"}));
}

TEST_F(SplitTest, FailsOnEmptyTextAndOnAllocationFailure) {
    bool ok = true;
    EXPECT_TRUE(Split("", &ok).empty());
    EXPECT_FALSE(ok);
    fake.FailAllocationNumber(3);  // the list, the first piece, then the second
    EXPECT_TRUE(Split("\\a\\b\\c", &ok).empty());
    EXPECT_FALSE(ok);
}

TEST_F(SplitTest, OwnedStringsAndKernelCopySemantics) {
    CountedString s{};
    ASSERT_TRUE(CreateOwnedString(fake, &s, 4));
    // 4 requested bytes give a capacity of 10. The eight bytes appended next fit, and three more
    // would make 11.
    EXPECT_EQ(s.capacity, 10);
    EXPECT_EQ(s.length, 0);
    EXPECT_TRUE(AppendString(&s, T("abcdefgh")));
    EXPECT_FALSE(AppendString(&s, T("ijk")));  // would pass the capacity: not appended at all
    EXPECT_EQ(std::string(s.buffer, s.length), "abcdefgh");
    CopyString(&s, T("0123456789ABCDEF"));  // cut at the capacity
    EXPECT_EQ(std::string(s.buffer, s.length), "0123456789");
    ReleaseOwnedString(fake, &s);
    EXPECT_EQ(s.buffer, nullptr);
    EXPECT_EQ(s.capacity, 0);
    ReleaseOwnedString(fake, &s);  // releasing a string without bytes does nothing
    EXPECT_FALSE(CreateOwnedString(fake, &s, 0xFFFF));
}

}  // namespace
}  // namespace kyt::core::test
