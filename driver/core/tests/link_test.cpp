// Hard links (FileLinkInformation): a Create at the new name, refused where the file's own
// rules keep it from being changed, deleted or read, which a second name would escape.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/tests/decision_fixture.h"

namespace kyt::core::test {
namespace {

class LinkTest : public DecisionTest {
  protected:
    // The site: no change, delete, create or rename under \web\, except creating and
    // writing in \web\upload\; \secret\ unreadable; \drop\ forbids creating.
    void SetUp() override {
        DecisionTest::SetUp();
        Rules({{kWeb + "\\", "MDCN", "RMC", {"\\upload\\"}},
               {"\\Device\\HarddiskVolume2\\secret\\", "R", "", {}},
               {"\\Device\\HarddiskVolume2\\drop\\", "C", "", {}}});
    }
    RequestFacts Link(const std::string& file, const std::u16string& newName) {
        RequestFacts f = Rename(file, newName);
        f.parameter = kFileLinkInformation;
        return f;
    }
};

TEST_F(LinkTest, ALinkIsJudgedAtBothNames) {
    const std::string page = kWeb + "\\index.html";
    const std::string upload = kWeb + "\\upload\\a.txt";
    struct Case {
        std::string file;
        std::u16string newName;
        std::string record;  // kind and path of the refusal; empty: allowed
    } cases[] = {
        // A protected page linked into the upload folder, to be written there.
        {page, u"\\??\\D:\\web\\upload\\copy.html", kWordModify + " " + page + "\\"},
        {page, u"\\??\\C:\\tmp\\copy.html", kWordModify + " " + page + "\\"},
        {"\\Device\\HarddiskVolume2\\secret\\db.txt", u"\\??\\C:\\tmp\\db.txt",
         kWordRead + " \\Device\\HarddiskVolume2\\secret\\db.txt\\"},
        // The new name where Create is forbidden; the record names the file linked.
        {"\\Device\\HarddiskVolume1\\tmp\\x", u"\\??\\D:\\web\\x",
         kWordCreate + " \\Device\\HarddiskVolume1\\tmp\\x\\"},
        {"\\Device\\HarddiskVolume1\\tmp\\x", u"\\??\\D:\\drop\\x",
         kWordCreate + " \\Device\\HarddiskVolume1\\tmp\\x\\"},
        // The upload folder does not allow deleting: its files get no second name either.
        {upload, u"\\??\\D:\\web\\upload\\b.txt", kWordDelete + " " + upload + "\\"},
        // Allowed: a file no rule keeps, linked where creating is allowed.
        {"\\Device\\HarddiskVolume1\\tmp\\x", u"\\??\\C:\\tmp\\y", ""},
        {"\\Device\\HarddiskVolume1\\tmp\\x", u"\\??\\D:\\web\\upload\\x", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refused(Link(c.file, c.newName)), !c.record.empty()) << c.file;
        EXPECT_EQ(DrainedKindAndPath(), c.record.empty() ? "<none>" : c.record) << c.file;
    }
}

// Without the information buffer (a kernel layer that does not hand the new name on),
// the file's own rules still decide.
TEST_F(LinkTest, WithoutTheNewNameTheFileDecides) {
    RequestFacts bare = Facts(IRP_MJ_SET_INFORMATION, kFileLinkInformation, kWeb + "\\index.html");
    EXPECT_TRUE(Refused(bare));
    EXPECT_EQ(DrainedKindAndPath(), kWordModify + " " + kWeb + "\\index.html\\");
    bare = Facts(IRP_MJ_SET_INFORMATION, kFileLinkInformation, "\\Device\\HarddiskVolume1\\x");
    EXPECT_FALSE(Refused(bare));
}

TEST_F(LinkTest, ClassifyLinkOrder) {
    const std::string page = kWeb + "\\index.html\\";
    RenameVerdict v = ClassifyLink(state, T(page), T(kWeb + "\\new\\"));
    EXPECT_EQ(v.verdict, RuleVerdict::kDeny);
    EXPECT_EQ(v.kind, kKindModify);  // the file first, the new name last
    v = ClassifyLink(state, T("\\Device\\HarddiskVolume1\\x\\"), T(""));
    EXPECT_EQ(v.verdict, RuleVerdict::kAllow);
    EXPECT_EQ(v.kind, kKindCreate);
}

}  // namespace
}  // namespace kyt::core::test
