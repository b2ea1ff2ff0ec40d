// Names the rules cannot hold (RequestFacts::nameForm, targetForm): inside a task, any
// request on a name without an ANSI form and a new name with a character Windows
// forbids are refused and recorded; outside every task they pass.
#include <gtest/gtest.h>

#include <string>

#include "driver/core/tests/decision_fixture.h"

namespace kyt::core::test {
namespace {

class NameFormTest : public DecisionTest {
  protected:
    // Everything but running allowed in \web\upload\; elsewhere under \web\ only reading.
    void SetUp() override {
        DecisionTest::SetUp();
        Rules({{kWeb + "\\", "MDXCN", "RMCDN", {"\\upload\\"}}});
    }
    RequestFacts Formed(RequestFacts f, uint8_t nameForm, uint8_t targetForm = kNameExact) {
        f.nameForm = nameForm;
        f.targetForm = targetForm;
        return f;
    }
    RequestFacts Create(const std::string& name) {
        return Facts(IRP_MJ_CREATE, CreateWord(2, 0), name);
    }
};

TEST_F(NameFormTest, NoAnsiFormInsideATaskIsRefusedForEveryRequest) {
    const std::string lossy = kWeb + "\\upload\\?.php";  // an emoji stands as "?"
    struct Case {
        RequestFacts facts;
        std::string record;
    } cases[] = {
        {Create(lossy), kWordCreate + " " + lossy + "\\"},
        {Facts(IRP_MJ_WRITE, 0, lossy), kWordModify + " " + lossy + "\\"},
        {Facts(IRP_MJ_READ, 0, lossy), kWordRead + " " + lossy + "\\"},
        {Facts(IRP_MJ_SET_INFORMATION, 13, lossy), kWordDelete + " " + lossy + "\\"},
        {Rename(lossy, u"\\??\\D:\\web\\upload\\b"), kWordRename + " " + lossy + "\\"},
        {Rename(lossy, u"\\??\\C:\\tmp\\x"), kWordDelete + " " + lossy + "\\"},
    };
    for (Case& c : cases) {
        EXPECT_TRUE(Refused(Formed(c.facts, kNameNoAnsiForm))) << c.record;
        EXPECT_EQ(DrainedKindAndPath(), c.record);
        EXPECT_FALSE(Refused(c.facts)) << "the same request on an exact name: " << c.record;
    }
    // Renamed over a protected page: refused whatever the name, and judged on both.
    EXPECT_TRUE(Refused(Formed(Rename(lossy, u"\\??\\D:\\web\\index.html"), kNameNoAnsiForm)));
    EXPECT_FALSE(Refused(Formed(Create("\\Device\\HarddiskVolume1\\tmp\\?"), kNameNoAnsiForm)));
}

TEST_F(NameFormTest, ARenameJudgesItsTargetsForm) {
    const std::string upload = kWeb + "\\upload\\a.txt";
    const std::string outside = "\\Device\\HarddiskVolume1\\tmp\\a.txt";
    for (uint8_t form : {kNameNoAnsiForm, kNameForbiddenCharacter}) {
        // Into the upload folder from outside would be a Create, which it allows.
        EXPECT_TRUE(
            Refused(Formed(Rename(outside, u"\\??\\D:\\web\\upload\\?"), kNameExact, form)));
        EXPECT_EQ(DrainedKindAndPath(), kWordCreate + " " + outside + "\\");
        EXPECT_FALSE(Refused(Rename(outside, u"\\??\\D:\\web\\upload\\b")));
        EXPECT_FALSE(Refused(Formed(Rename(upload, u"\\??\\C:\\tmp\\?"), kNameExact, form)));
        EXPECT_FALSE(Refused(Formed(Rename(outside, u"\\??\\C:\\tmp\\?"), kNameExact, form)));
    }
}

// A "\" in a Linux name would be a separator on Windows: "upload\evil.html" in the site's
// root must not pass as a file of the upload folder. Made as "?", it names no other place;
// a new such name is refused in a task, an existing one is judged where it is.
TEST_F(NameFormTest, ForbiddenCharactersInNewNamesInsideATask) {
    const std::string odd = kWeb + "\\upload?evil.html";
    EXPECT_TRUE(Refused(Formed(Create(odd), kNameForbiddenCharacter)));
    EXPECT_EQ(DrainedKindAndPath(), kWordCreate + " " + odd + "\\");
    const std::string inUpload = kWeb + "\\upload\\a?b.html";
    EXPECT_TRUE(Refused(Formed(Create(inUpload), kNameForbiddenCharacter)));
    EXPECT_TRUE(Refused(Formed(Facts(IRP_MJ_CREATE, CreateWord(3, 0), inUpload),
                               kNameForbiddenCharacter)));  // open-if of a missing one
    Drain();
    fake.existing.insert(inUpload);
    EXPECT_FALSE(Refused(Formed(Facts(IRP_MJ_CREATE, CreateWord(3, 0), inUpload),
                                kNameForbiddenCharacter)));  // there already: a Read
    EXPECT_FALSE(Refused(Formed(Facts(IRP_MJ_WRITE, 0, inUpload), kNameForbiddenCharacter)));
    EXPECT_FALSE(Refused(Formed(Facts(IRP_MJ_READ, 0, odd), kNameForbiddenCharacter)));
    EXPECT_TRUE(Refused(Formed(Facts(IRP_MJ_WRITE, 0, odd), kNameForbiddenCharacter)));
    EXPECT_FALSE(
        Refused(Formed(Create("\\Device\\HarddiskVolume1\\tmp\\a?b"), kNameForbiddenCharacter)));
}

TEST_F(NameFormTest, TrustedProgramsAndTheMarkerFileComeFirst) {
    const std::string lossy = kWeb + "\\?.html";
    fake.currentName = "KytGuard.exe";
    fake.SetImage(1234, kInstall + "KytGuard.exe");
    EXPECT_FALSE(Refused(Formed(Create(lossy), kNameNoAnsiForm)));
    EXPECT_TRUE(Refused(Formed(Create(kWeb + "\\?\\kytTamperProofDriver.txt"), kNameNoAnsiForm)));
    EXPECT_EQ(Drain(), "");
}

}  // namespace
}  // namespace kyt::core::test
