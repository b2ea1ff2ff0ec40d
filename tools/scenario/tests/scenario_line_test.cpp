// The scenario line grammar: words, quotes, keys, numbers and hex groups.
#include <gtest/gtest.h>

#include "tools/scenario/scenario_args.h"
#include "tools/scenario/scenario_hex.h"
#include "tools/scenario/scenario_line.h"

namespace kyt::tool::scenario {
namespace {

Line Split(std::string_view text) {
    Line line;
    std::string error;
    EXPECT_TRUE(SplitLine(text, line, error)) << error;
    return line;
}

TEST(ScenarioLine, SkipsBlankAndCommentLines) {
    EXPECT_TRUE(IsBlankOrComment(""));
    EXPECT_TRUE(IsBlankOrComment(" \t\r"));
    EXPECT_TRUE(IsBlankOrComment("# a comment"));
    EXPECT_TRUE(IsBlankOrComment("   # indented comment"));
    EXPECT_FALSE(IsBlankOrComment("settings"));
    EXPECT_FALSE(IsBlankOrComment("prefix #notacomment"));
}

TEST(ScenarioLine, SplitsCommandKeyedAndPositionalWords) {
    const Line line = Split("  request major=4\tpath=\\Device\\V2\\a.txt  nofileobject \r");
    EXPECT_EQ(line.command, "request");
    ASSERT_EQ(line.words.size(), 3u);
    EXPECT_TRUE(line.words[0].keyed);
    EXPECT_EQ(line.words[0].key, "major");
    EXPECT_EQ(line.words[0].value, "4");
    EXPECT_EQ(line.words[1].value, "\\Device\\V2\\a.txt");
    EXPECT_FALSE(line.words[2].keyed);
    EXPECT_EQ(line.words[2].value, "nofileobject");
}

TEST(ScenarioLine, QuotedValuesKeepSpacesAndBackslashes) {
    const Line line = Split(R"(process 7 "my app.exe" "\Device\V2\Program Files\my app.exe")");
    ASSERT_EQ(line.words.size(), 3u);
    EXPECT_EQ(line.words[1].value, "my app.exe");
    EXPECT_EQ(line.words[2].value, R"(\Device\V2\Program Files\my app.exe)");

    const Line keyed = Split(R"(request path="\Device\V2\a b\" target="")");
    ASSERT_EQ(keyed.words.size(), 2u);
    EXPECT_EQ(keyed.words[0].key, "path");
    EXPECT_EQ(keyed.words[0].value, R"(\Device\V2\a b\)");
    EXPECT_EQ(keyed.words[1].key, "target");
    EXPECT_EQ(keyed.words[1].value, "");
}

TEST(ScenarioLine, KeyIsTextBeforeFirstEqualsOfUnquotedWord) {
    const Line line = Split(R"(drivemap C:=\Device\V1 "D:=\Device\V 2" =x a=b=c)");
    ASSERT_EQ(line.words.size(), 4u);
    EXPECT_EQ(line.words[0].key, "C:");
    EXPECT_EQ(line.words[0].Text(), R"(C:=\Device\V1)");
    EXPECT_FALSE(line.words[1].keyed);
    EXPECT_EQ(line.words[1].value, R"(D:=\Device\V 2)");
    EXPECT_FALSE(line.words[2].keyed);
    EXPECT_EQ(line.words[3].key, "a");
    EXPECT_EQ(line.words[3].value, "b=c");
}

TEST(ScenarioLine, RefusesBrokenQuotes) {
    const char* const cases[] = {R"(prefix "\Device\V2)", R"(prefix "a"b)", R"(request path="a)"};
    for (const char* text : cases) {
        Line line;
        std::string error;
        EXPECT_FALSE(SplitLine(text, line, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ScenarioArgs, SortsKeysAndRefusesUnknownOrRepeatedOnes) {
    LineArgs args;
    std::string error;
    ASSERT_TRUE(CollectArgs(Split("drain out=5"), {"out"}, 0, args, error));
    EXPECT_EQ(args.Get("out"), "5");

    EXPECT_FALSE(CollectArgs(Split("drain size=5"), {"out"}, 0, args, error));
    EXPECT_EQ(error, "unknown key 'size'");
    EXPECT_FALSE(CollectArgs(Split("drain out=1 out=2"), {"out"}, 0, args, error));
    EXPECT_EQ(error, "key 'out' given twice");
    EXPECT_FALSE(CollectArgs(Split("drain extra"), {"out"}, 0, args, error));
    EXPECT_EQ(error, "unexpected word 'extra'");

    // Where positional words are expected, an unknown key is a text holding '='.
    ASSERT_TRUE(CollectArgs(Split("exists a=b"), {}, 1, args, error));
    ASSERT_EQ(args.positional.size(), 1u);
    EXPECT_EQ(args.positional[0], "a=b");
}

TEST(ScenarioArgs, ParsesDecimalWithinBounds) {
    struct Case {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"0", 10, true, 0},
        {"10", 10, true, 10},
        {"11", 10, false, 0},
        {"5", 1, false, 0},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"", 10, false, 0},
        {"-1", 10, false, 0},
        {"+1", 10, false, 0},
        {"1x", 10, false, 0},
        {"0x1", 10, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 0;
        EXPECT_EQ(ParseDecimal(c.text, c.max, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ScenarioArgs, ParsesHex32) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"0x0", true, 0},
        {"0X1000", true, 0x1000},
        {"0xffFFffFF", true, 0xFFFFFFFF},
        {"0x05000060", true, 0x05000060},
        {"0x100000000", false, 0},
        {"0x", false, 0},
        {"1000", false, 0},
        {"0xg", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t value = 0;
        EXPECT_EQ(ParseHex32(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(ScenarioHex, ParsesGroupsInEitherCase) {
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ParseHexGroups({"0C000000", "ab", "Cd"}, bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x0C, 0, 0, 0, 0xAB, 0xCD}));
    EXPECT_EQ(FormatHex(bytes.data(), bytes.size()), "0C000000ABCD");
    EXPECT_EQ(FormatHex(nullptr, 0), "");
}

TEST(ScenarioHex, RefusesOddOrForeignGroups) {
    for (const char* group : {"0", "ABC", "0g", "0x00", "--"}) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(ParseHexGroups({"00", group}, bytes, error)) << group;
        EXPECT_NE(error.find(group), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace kyt::tool::scenario
