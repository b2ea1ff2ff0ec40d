// Audit mode where the rules judge more than one kind or cannot read the name: a hard
// link takes the first refusal of its kinds, else the first record; a name without an
// ANSI form is refused inside an enforcing task and only recorded inside one in audit
// mode.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/tests/decision_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kRefused = "\xC0\xB9\xBD\xD8";
const std::string kNotRefused = "\xCE\xB4\xC0\xB9\xBD\xD8";

RuleSpec Audit(RuleSpec spec) {
    spec.audit = true;
    return spec;
}

class AuditNamesTest : public DecisionTest {
  protected:
    RequestFacts Link(const std::string& file, const std::u16string& newName) {
        RequestFacts f = Rename(file, newName);
        f.parameter = kFileLinkInformation;
        return f;
    }
    // The verdict word, kind and path of the one record since the last drain.
    std::string Drained() {
        const std::string all = Drain();
        fake.second = (fake.second + 1) % 60;
        if (all.empty())
            return "<none>";
        const std::string verdict = all.substr(0, all.find('|'));
        const size_t end = all.rfind("{#}");
        const size_t path = all.rfind('|', end);
        const size_t kind = all.rfind('|', path - 1);
        return verdict + " " + all.substr(kind + 1, path - kind - 1) + " " +
               all.substr(path + 1, end - path - 1);
    }
};

TEST_F(AuditNamesTest, ALinkTakesTheFirstRefusalElseTheFirstRecord) {
    const std::string page = kWeb + "\\index.html";
    const std::string other = "\\Device\\HarddiskVolume1\\tmp\\x";
    const struct {
        std::vector<RuleSpec> rules;
        std::string file;
        std::u16string newName;
        bool refused;
        std::string record;
    } cases[] = {
        // The page may not be changed, only recorded: the second name is recorded.
        {{Audit({kWeb + "\\", "M", "", {}})},
         page,
         u"\\??\\C:\\tmp\\copy",
         false,
         kNotRefused + " " + kWordModify + " " + page + "\\"},
        // An enforcing Create at the new name wins over the page's record.
        {{Audit({kWeb + "\\", "M", "", {}}), {"\\Device\\HarddiskVolume1\\tmp\\", "C", "", {}}},
         page,
         u"\\??\\C:\\tmp\\copy",
         true,
         kRefused + " " + kWordCreate + " " + page + "\\"},
        // The page's enforcing Delete wins over its audited Modify.
        {{Audit({kWeb + "\\", "M", "", {}}), {kWeb + "\\", "D", "", {}}},
         page,
         u"\\??\\C:\\tmp\\copy",
         true,
         kRefused + " " + kWordDelete + " " + page + "\\"},
        // Only the new name is audited.
        {{Audit({kWeb + "\\", "C", "", {}})},
         other,
         u"\\??\\D:\\web\\x",
         false,
         kNotRefused + " " + kWordCreate + " " + other + "\\"},
    };
    for (const auto& c : cases) {
        Rules(c.rules);
        EXPECT_EQ(Refused(Link(c.file, c.newName)), c.refused) << c.record;
        EXPECT_EQ(Drained(), c.record);
    }
}

TEST_F(AuditNamesTest, ANameTheRulesCannotHoldIsRecordedUnderAnAuditTaskOnly) {
    const std::string lossy = kWeb + "\\upload\\?.php";  // an emoji stands as "?"
    RequestFacts write = Facts(IRP_MJ_WRITE, 0, lossy);
    write.nameForm = kNameNoAnsiForm;
    // The task would let this write through its exception: only the name is unjudgeable.
    Rules({Audit({kWeb + "\\", "M", "M", {"\\upload\\"}})});
    EXPECT_FALSE(Refused(write));
    EXPECT_EQ(Drained(), kNotRefused + " " + kWordModify + " " + lossy + "\\");
    Rules(
        {Audit({kWeb + "\\", "M", "M", {"\\upload\\"}}), {kWeb + "\\", "M", "M", {"\\upload\\"}}});
    EXPECT_TRUE(Refused(write));
    EXPECT_EQ(Drained(), kRefused + " " + kWordModify + " " + lossy + "\\");
    // A rename whose target the rules cannot hold, into an audited tree.
    RequestFacts rename = Rename("\\Device\\HarddiskVolume1\\tmp\\a", u"\\??\\D:\\web\\upload\\?");
    rename.targetForm = kNameForbiddenCharacter;
    Rules({Audit({kWeb + "\\", "", "RMDXCN", {"\\upload\\"}})});
    EXPECT_FALSE(Refused(rename));
    EXPECT_EQ(Drained(), kNotRefused + " " + kWordCreate + " \\Device\\HarddiskVolume1\\tmp\\a\\");
}

}  // namespace
}  // namespace kyt::core::test
