// Rules in audit mode (entry byte 13): what they would refuse goes on and is
// recorded as "未拦截"; where an enforcing rule refuses too, the refusal wins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/explain.h"
#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kWeb = "\\Device\\HarddiskVolume2\\web\\";
const std::string kRefused = "\xC0\xB9\xBD\xD8";
const std::string kNotRefused = "\xCE\xB4\xC0\xB9\xBD\xD8";
const std::string kModify = "\xD0\xDE\xB8\xC4";
const std::string kExecute = "\xD6\xB4\xD0\xD0";
const std::string kRename = "\xD6\xD8\xC3\xFC\xC3\xFB";
const std::string kPhp = "1234|php-cgi.exe|\\Device\\HarddiskVolume1\\php\\php-cgi.exe|";

RuleSpec Audit(RuleSpec spec) {
    spec.audit = true;
    return spec;
}

class AuditTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        fake.SetImage(1234, "\\Device\\HarddiskVolume1\\php\\php-cgi.exe");
        Drives({{"D:", "\\Device\\HarddiskVolume2"}});
        Prefix("\\Device\\HarddiskVolume1\\KytSoft\\");
    }
    std::string WriteRecord(const std::string& verdict, const std::string& file) {
        return verdict + "|" + kPhp + kModify + "|" + kWeb + file + "\\{#}";
    }
};

struct FileCase {
    const char* what;
    std::vector<RuleSpec> rules;
    std::string file;  // written, under kWeb
    bool refused;
    std::string verdict;  // of its record; empty for none
};

TEST_F(AuditTest, WritesUnderAuditAndEnforcingRules) {
    const RuleSpec enforceAll{kWeb, "M", "", {}};
    const RuleSpec auditAll = Audit({kWeb, "M", "", {}});
    const std::vector<FileCase> cases = {
        {"audit only", {auditAll}, "a.html", false, kNotRefused},
        {"audit, then an enforcing rule", {auditAll, enforceAll}, "a.html", true, kRefused},
        {"an enforcing rule, then audit", {enforceAll, auditAll}, "a.html", true, kRefused},
        {"audit of another kind", {Audit({kWeb, "D", "", {}})}, "a.html", false, ""},
        {"audit lifted by its exception",
         {Audit({kWeb, "M", "M", {"\\up\\"}})},
         "up\\a.txt",
         false,
         ""},
        {"audit kept outside its exception",
         {Audit({kWeb, "M", "M", {"\\up\\"}})},
         "a.txt",
         false,
         kNotRefused},
        {"an exception that forbids in audit",
         {Audit({kWeb, "", "", {"\\up\\"}})},
         "up\\a.txt",
         false,
         kNotRefused},
        {"enforcing exception lifts, audit records",
         {{kWeb, "M", "M", {"\\up\\"}}, Audit({kWeb + "up\\", "M", "", {}})},
         "up\\a.txt",
         false,
         kNotRefused},
        // The enforcing rule's scan settles at "\a"; the audit text comes later.
        {"enforcing exception settles early, audit text later",
         {{kWeb, "M", "M", {"\\a"}}, Audit({kWeb, "", "", {"zz"}})},
         "a\\zz.txt",
         false,
         kNotRefused},
        {"audit exception lifts, enforcing refuses",
         {Audit({kWeb, "M", "M", {"\\up\\"}}), {kWeb + "up\\", "M", "", {}}},
         "up\\a.txt",
         true,
         kRefused},
    };
    for (const FileCase& c : cases) {
        Load(c.rules);
        fake.second = fake.second + 1;  // no record repeats the one before in its second
        const std::string name = kWeb + c.file;
        EXPECT_EQ(Refused(Write(name)), c.refused) << c.what;
        EXPECT_EQ(Drain(), c.verdict.empty() ? "" : WriteRecord(c.verdict, c.file)) << c.what;
    }
}

TEST_F(AuditTest, AuditRecordsAreDeduplicatedLikeRefusals) {
    Load({Audit({kWeb, "M", "", {}})});
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(Refused(Write(kWeb + "a.html")));
    fake.second = fake.second + 1;
    EXPECT_FALSE(Refused(Write(kWeb + "a.html")));
    EXPECT_EQ(Drain(), WriteRecord(kNotRefused, "a.html") + WriteRecord(kNotRefused, "a.html"));
}

// The marker file and the self-guard are the driver's own, not a task's: no rule's
// audit mode lets them through.
TEST_F(AuditTest, TheDriversOwnRefusalsStay) {
    ImageBuilder image;
    image.Settings(1, 1, 1, 0);
    image.Rule(Audit({"\\Device\\HarddiskVolume", "RMDXCN", "", {}}));
    Load(image);
    EXPECT_TRUE(Refused(Write(kWeb + "kytTamperProofDriver.txt")));
    EXPECT_TRUE(
        Refused(Facts(IRP_MJ_SET_INFORMATION, 13, "\\Device\\HarddiskVolume1\\KytSoft\\x")));
    EXPECT_EQ(Drain(), "");
}

TEST_F(AuditTest, RenamesTakeTheStrongerOfBothEnds) {
    const std::string site = "\\Device\\HarddiskVolume2\\site\\";
    Load({Audit({kWeb, "N", "", {}}), {site, "N", "", {}}});
    // Within the audited tree: recorded only.
    EXPECT_FALSE(Refused(Rename(kWeb + "a.html", u"\\??\\D:\\web\\b.html")));
    EXPECT_EQ(Drain(), kNotRefused + "|" + kPhp + kRename + "|" + kWeb + "a.html\\{#}");
    // Into the enforcing tree: the target's refusal wins, recorded at the source.
    fake.second = fake.second + 1;
    EXPECT_TRUE(Refused(Rename(kWeb + "a.html", u"\\??\\D:\\site\\b.html")));
    EXPECT_EQ(Drain(), kRefused + "|" + kPhp + kRename + "|" + kWeb + "a.html\\{#}");
}

TEST_F(AuditTest, AuditedLaunchRunsAndIsRecorded) {
    fake.currentPid = 500;
    fake.currentName = "w3wp.exe";
    fake.SetImage(500, "\\Device\\HarddiskVolume1\\w3wp.exe");
    fake.SetImage(900, kWeb + "up\\x.exe");
    const std::string record = "|500|w3wp.exe|\\Device\\HarddiskVolume1\\w3wp.exe|" + kExecute +
                               "|" + kWeb + "up\\x.exe{#}";
    Load({Audit({kWeb, "X", "", {}})});
    OnProcessCreate(state, 500, 900, true);
    OnProcessCreate(state, 500, 900, false);  // an exit is never judged
    EXPECT_TRUE(fake.terminated.empty());
    EXPECT_EQ(Drain(), kNotRefused + record);
    Load({Audit({kWeb, "X", "", {}}), {kWeb + "up\\", "X", "", {}}});
    fake.second = fake.second + 1;
    OnProcessCreate(state, 500, 900, true);
    ASSERT_EQ(fake.terminated.size(), 1u);
    EXPECT_EQ(Drain(), kRefused + record);
}

TEST_F(AuditTest, ExplanationNamesTheDecidingRule) {
    Load({{kWeb, "M", "M", {"\\up\\"}},
          Audit({kWeb, "M", "", {}}),
          Audit({kWeb, "MD", "", {}}),
          {kWeb + "up\\x\\", "M", "", {}}});
    const struct {
        std::string path;
        uint8_t kind;
        RuleExplanation want;
    } cases[] = {
        {kWeb + "a\\", kKindModify, {RuleVerdict::kDeny, 0, -1}},
        {kWeb + "up\\a\\", kKindModify, {RuleVerdict::kAudit, 1, -1}},
        {kWeb + "a\\", kKindDelete, {RuleVerdict::kAudit, 2, -1}},
        {kWeb + "up\\x\\a\\", kKindModify, {RuleVerdict::kDeny, 3, -1}},
        {kWeb + "a\\", kKindRead, {RuleVerdict::kAllow, 0, -1}},
        {kWeb + "up\\a\\", kKindCreate, {RuleVerdict::kDeny, 0, 0}},  // the place allows only M
    };
    for (const auto& c : cases) {
        const RuleExplanation got = ExplainRuleDecision(state, T(c.path), c.kind);
        EXPECT_EQ(got.verdict, c.want.verdict) << c.path << " " << int{c.kind};
        EXPECT_EQ(got.rule, c.want.rule) << c.path << " " << int{c.kind};
        EXPECT_EQ(got.exception, c.want.exception) << c.path << " " << int{c.kind};
        EXPECT_EQ(RuleVerdictOf(state, T(c.path), c.kind), c.want.verdict) << c.path;
    }
}

}  // namespace
}  // namespace kyt::core::test
