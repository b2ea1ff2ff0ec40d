// The in-memory rule-set image that ruleset / rule lines build.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/scenario/scenario_ruleset.h"

namespace kyt::tool::scenario {
namespace {

Line Split(const std::string& text) {
    Line line;
    std::string error;
    EXPECT_TRUE(SplitLine(text, line, error)) << error;
    return line;
}

class ScenarioRuleSet : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(Builder().Start(Split("ruleset protection=1"), error)); }
    RuleSetBuilder& Builder() { return builder_; }
    bool Add(const std::string& text) { return builder_.AddRule(Split(text), error); }

    std::string error;

  private:
    RuleSetBuilder builder_;
};

TEST(ScenarioRuleSetStart, SetsTheFourSettingBytes) {
    RuleSetBuilder builder;
    std::string error;
    EXPECT_EQ(builder.Image(), nullptr);
    ASSERT_TRUE(builder.Start(
        Split("ruleset protection=1 selfguard=2 recording=3 skipexplorer=255"), error))
        << error;
    const wire::RuleSetImage& image = *builder.Image();
    EXPECT_EQ(image.ruleCount, 0);
    EXPECT_EQ(image.protectionEnabled, 1);
    EXPECT_EQ(image.selfGuardEnabled, 2);
    EXPECT_EQ(image.recordingEnabled, 3);
    EXPECT_EQ(image.skipExplorerRecords, 255);

    for (const char* bad :
         {"ruleset protection=256", "ruleset recording=-1", "ruleset speed=1", "ruleset 1"}) {
        EXPECT_FALSE(builder.Start(Split(bad), error)) << bad;
    }
}

TEST(ScenarioRuleSetStart, RuleNeedsAStartedImage) {
    RuleSetBuilder builder;
    std::string error;
    EXPECT_FALSE(builder.AddRule(Split(R"(rule path=\Device\V2\web\)"), error));
    EXPECT_EQ(error, "rule before any ruleset line");
}

TEST_F(ScenarioRuleSet, WritesFlagsInWireOrderAndPathInCodePage936) {
    ASSERT_TRUE(
        Add("rule path=\\Device\\V2\\网站\\ match=whole deny=modify,execute "
            "allow=rename except=.log except=\"a b\""))
        << error;
    const wire::RuleSetImage& image = *Builder().Image();
    ASSERT_EQ(image.ruleCount, 1);
    const wire::RuleEntry& entry = image.rules[0];
    const uint8_t expectedFlags[13] = {1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(&entry.matchMode, expectedFlags, sizeof expectedFlags), 0);
    const std::string path = "\\Device\\V2\\\xCD\xF8\xD5\xBE\\";
    ASSERT_EQ(entry.pathLength, static_cast<int32_t>(path.size()));
    EXPECT_EQ(std::memcmp(entry.path, path.data(), path.size()), 0);
    ASSERT_EQ(entry.exceptionCount, 2);
    EXPECT_EQ(entry.exceptions[0].length, 4);
    EXPECT_EQ(std::memcmp(entry.exceptions[0].text, ".log", 4), 0);
    EXPECT_EQ(entry.exceptions[1].length, 3);
    EXPECT_EQ(std::memcmp(entry.exceptions[1].text, "a b", 3), 0);
}

TEST_F(ScenarioRuleSet, AllSetsEveryKind) {
    ASSERT_TRUE(Add(R"(rule path=\a\ deny=all allow=all)")) << error;
    const wire::RuleEntry& entry = Builder().Image()->rules[0];
    const uint8_t all[13] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(std::memcmp(&entry.matchMode, all, sizeof all), 0);
}

TEST_F(ScenarioRuleSet, RefusesBadRuleLines) {
    struct Case {
        std::string line;
        const char* error;
    };
    const Case cases[] = {
        {"rule deny=read", "missing path="},
        {R"(rule path=\a\ path=\b\)", "key 'path' given twice"},
        {R"(rule path=\a\ deny=write)", "unknown operation kind 'write'"},
        {R"(rule path=\a\ deny=read,)", "unknown operation kind ''"},
        {R"(rule path=\a\ match=exact)", "match= takes prefix or whole"},
        {R"(rule path=\a\ colour=red)", "unknown key 'colour'"},
        {R"(rule path=\a\ whole)", "unexpected word 'whole'"},
        {"rule path=" + std::string(1025, 'a'), "rule path is longer than 1024 bytes"},
        {R"(rule path=\a\ except=)" + std::string(129, 'x'),
         "exception text is longer than 128 bytes"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Add(c.line)) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
    }
    EXPECT_EQ(Builder().Image()->ruleCount, 0);
}

TEST_F(ScenarioRuleSet, TakesFieldsUpToTheirLimits) {
    std::string line = "rule path=" + std::string(1024, 'p');
    for (int i = 0; i < 64; ++i)
        line += " except=" + std::string(128, 'x');
    ASSERT_TRUE(Add(line)) << error;
    EXPECT_EQ(Builder().Image()->rules[0].pathLength, 1024);
    EXPECT_EQ(Builder().Image()->rules[0].exceptionCount, 64);
    EXPECT_FALSE(Add(line + " except=y"));
    EXPECT_EQ(error, "more than 64 exception texts");
}

TEST_F(ScenarioRuleSet, HoldsAtMost64Rules) {
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(Add("rule path=\\r" + std::to_string(i))) << error;
    EXPECT_FALSE(Add(R"(rule path=\r64)"));
    EXPECT_EQ(error, "more than 64 rules");
    EXPECT_EQ(Builder().Image()->ruleCount, 64);
    EXPECT_EQ(std::memcmp(Builder().Image()->rules[63].path, "\\r63", 4), 0);
}

}  // namespace
}  // namespace kyt::tool::scenario
