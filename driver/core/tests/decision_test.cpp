#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/internal.h"
#include "driver/core/tests/decision_fixture.h"

namespace kyt::core::test {
namespace {

// One request and the kind expected for it; exists says whether the fake reports the file as
// present.
struct ClassCase {
    uint8_t major;
    uint32_t parameter;
    bool exists;
    uint8_t kind;
};

TEST_F(CoreTest, ClassifyOperationTable) {
    const std::vector<ClassCase> cases = {
        {IRP_MJ_READ, 0, false, kKindRead},
        {IRP_MJ_WRITE, 0, false, kKindModify},
        {IRP_MJ_SET_SECURITY, 0, false, kKindModify},
        {IRP_MJ_SET_INFORMATION, 13, false, kKindDelete},
        {IRP_MJ_SET_INFORMATION, 10, false, kKindRename},
        {IRP_MJ_SET_INFORMATION, 4, false, kKindModify},
        {IRP_MJ_SET_INFORMATION, 20, false, kKindModify},                     // end of file
        {IRP_MJ_SET_INFORMATION, 19, false, kKindModify},                     // allocation
        {IRP_MJ_SET_INFORMATION, 14, false, kKindNone},                       // position
        {IRP_MJ_SET_INFORMATION, 11, false, kKindCreate},                     // link: a new name
        {IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION, 1, false, kKindModify},  // writable
        {IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION, 0, false, kKindNone},
        {IRP_MJ_CREATE, CreateWord(1, 0x1000), true, kKindDelete},
        {IRP_MJ_CREATE, CreateWord(2, 0), false, kKindCreate},
        {IRP_MJ_CREATE, CreateWord(3, 0), true, kKindRead},
        {IRP_MJ_CREATE, CreateWord(3, 0), false, kKindCreate},
        {IRP_MJ_CREATE, CreateWord(5, 0), true, kKindModify},
        {IRP_MJ_CREATE, CreateWord(5, 0), false, kKindCreate},
        {IRP_MJ_CREATE, CreateWord(0, 0), false, kKindModify},
        {IRP_MJ_CREATE, CreateWord(4, 0), false, kKindModify},
        {IRP_MJ_CREATE, CreateWord(1, 0), false, kKindRead},
        {IRP_MJ_CREATE, CreateWord(9, 0x1), false, kKindRead},
        {IRP_MJ_CREATE, CreateWord(9, 0x60), false, kKindRead},
        {IRP_MJ_CREATE, CreateWord(9, 0x40), false, kKindNone},
        {IRP_MJ_CREATE, CreateWord(9, 0x800000), false, kKindRead},
        {IRP_MJ_CREATE, CreateWord(9, 0), false, kKindNone},
        {2, 0, false, kKindNone},  // IRP_MJ_CLOSE
    };
    const std::string file = kWeb + "\\a.html";
    for (const ClassCase& c : cases) {
        fake.existing.clear();
        if (c.exists)
            fake.existing.insert(file);
        EXPECT_EQ(ClassifyOperation(state, c.major, c.parameter, T(file), fake.lowerVolume), c.kind)
            << int{c.major} << " " << std::hex << c.parameter;
        EXPECT_EQ(ClassExamined(c.major, c.parameter), c.kind != kKindNone);
    }
}

TEST_F(CoreTest, ExistenceIsAskedOnlyForOpenIfAndOverwriteIf) {
    const std::string file = kWeb + "\\a.html";
    ClassifyOperation(state, IRP_MJ_CREATE, CreateWord(1, 0), T(file), fake.lowerVolume);
    ClassifyOperation(state, IRP_MJ_CREATE, CreateWord(2, 0), T(file), fake.lowerVolume);
    // Dispositions 1 and 2 are settled from the parameter alone; 3 and 5 then cost one query each.
    EXPECT_EQ(fake.existenceQueries, 0);
    ClassifyOperation(state, IRP_MJ_CREATE, CreateWord(3, 0), T(file), fake.lowerVolume);
    ClassifyOperation(state, IRP_MJ_CREATE, CreateWord(5, 0), T(file), fake.lowerVolume);
    EXPECT_EQ(fake.existenceQueries, 2);
}

TEST_F(DecisionTest, RefusedWriteIsRecorded) {
    Rules({{kWeb + "\\", "M", "", {}}});
    EXPECT_TRUE(Refused(Write(kWeb + "\\index.html")));
    EXPECT_FALSE(Refused(Facts(IRP_MJ_READ, 0, kWeb + "\\index.html")));
    // Compares the whole drained text, so it also shows that the passed read left no record. The
    // path is recorded with a trailing "\" that the request did not have.
    EXPECT_EQ(Drain(),
              "\xC0\xB9\xBD\xD8|1234|php-cgi.exe|\\Device\\HarddiskVolume1\\php\\php-cgi.exe|"
              "\xD0\xDE\xB8\xC4|\\Device\\HarddiskVolume2\\web\\index.html\\{#}");
}

// Read and Modify forbidden, Create not: an existence test that passed through
// the filter would be refused as a Read, take the file for missing and judge
// the overwrite as a Create. It is asked below the filter instead.
TEST_F(DecisionTest, OverwriteIfOfAnExistingFileUnderADenyReadRuleIsAModify) {
    Rules({{kWeb + "\\", "RM", "", {}}});
    const std::string file = kWeb + "\\index.html";
    fake.existing.insert(file);
    // Answers as the filter would if the existence test came back through it: an open with
    // disposition 1 is a Read, which the rule refuses.
    fake.throughFilter = [&](const std::string& name) {
        return Refused(Facts(IRP_MJ_CREATE, CreateWord(1, 0), name));
    };
    for (uint32_t disposition : {5u, 3u}) {  // FILE_OVERWRITE_IF, FILE_OPEN_IF
        EXPECT_TRUE(Refused(Facts(IRP_MJ_CREATE, CreateWord(disposition, 0), file)));
    }
    // The fake counts a query after its filter hook, so 2 means that neither question was refused
    // on the way.
    EXPECT_EQ(fake.existenceQueries, 2);
    std::string records = Drain();
    EXPECT_NE(records.find("|\xD0\xDE\xB8\xC4|"), std::string::npos) << records;  // Modify
    EXPECT_EQ(records.find("\xB4\xB4\xBD\xA8"), std::string::npos) << records;    // no Create
    // The model itself: asked on any other volume, the test would see the refusal.
    EXPECT_FALSE(fake.FileExists(nullptr, T(file)));
}

TEST_F(DecisionTest, EarlyExitsPass) {
    // Every kind but Execute is denied, so a pass below comes from an early exit and not from a
    // gap in the rules.
    Rules({{kWeb + "\\", "RMDCN", "", {}}});
    RequestFacts f = Write(kWeb + "\\a");
    f.fileObjectValid = false;
    EXPECT_FALSE(Refused(f));
    for (uintptr_t pid = 0; pid < 4; ++pid) {
        f = Write(kWeb + "\\a");
        f.processId = pid;
        EXPECT_FALSE(Refused(f)) << pid;
    }
    f = Write(kWeb + "\\a");
    f.processId = 4;  // System is examined like any other process
    EXPECT_TRUE(Refused(f));
    // The fake now returns a null process name, and the check passes instead of judging a nameless
    // process.
    fake.hasCurrentProcess = false;
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
    fake.hasCurrentProcess = true;
    StoreFlag(state.tablesUpdating, 1);
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
    StoreFlag(state.tablesUpdating, 0);
    // Locked directly on the mutex, which leaves the fake's per-thread counts at zero, so the lock
    // does not look like one held by this thread.
    fake.Lock(LockId::kTables).lock();  // a replacement is running: checks pass at once
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
    fake.Lock(LockId::kTables).unlock();
}

TEST_F(DecisionTest, ProtectionOffPassesEvenTheMarkerFile) {
    ImageBuilder image;
    // Self-guard is on and the rule denies the write, so the protection switch must be tested
    // before the marker file, the self-guard and the rules.
    image.Settings(0, 1, 1, 0).Rule({kWeb + "\\", "RMDCN", "", {}});
    Load(image);
    EXPECT_FALSE(Refused(Write(kWeb + "\\kytTamperProofDriver.txt")));
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
}

TEST_F(DecisionTest, PendingRuleSetIsAppliedByTheNextOperation) {
    ImageBuilder image;
    image.Rule({kWeb + "\\", "M", "", {}});
    // Stored but not applied: the count stays 0 until the write below, which is itself judged by
    // the new rule.
    ASSERT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), 0u);
    EXPECT_EQ(state.ruleTable.count, 0);
    EXPECT_TRUE(Refused(Write(kWeb + "\\a")));
    EXPECT_EQ(state.ruleTable.count, 1);
}

TEST_F(DecisionTest, MarkerFileRefusedForEveryoneWithoutRecord) {
    Rules({});
    // A trusted name with an image under the guarded prefix, so the refusal shows that the marker
    // file is tested before trust. The requested name also differs in case and lies outside the
    // install folder.
    fake.currentName = "KytGdSvc.exe";
    fake.SetImage(1234, kInstall + "KytGdSvc.exe");
    EXPECT_TRUE(
        Refused(Facts(IRP_MJ_READ, 0, "\\Device\\HarddiskVolume3\\x\\KYTTAMPERPROOFDRIVER.TXT")));
    EXPECT_EQ(Drain(), "");
}

TEST_F(DecisionTest, TrustedPrograms) {
    Rules({{kWeb + "\\", "M", "", {}}});
    struct Case {
        std::string name, image;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"KytGuard.exe", kInstall + "KytGuard.exe", true},
        {"kytguard.EXE", kInstall + "KYTGUARD.exe", true},
        {"KytGdSvc.exe", kInstall + "KytGdSvc.exe", true},
        {"KytGuard.exe", "\\Device\\HarddiskVolume1\\Other\\KytGuard.exe", false},
        {"xKytGuard.exe", kInstall + "xKytGuard.exe", false},
        {"KytGuard.exe", kInstall + "KytGuard.exe.bak", false},
        {"KytGuard.exe", "", false},
    };
    for (const Case& c : cases) {
        fake.currentName = c.name;
        if (c.image.empty()) {
            fake.SetImage(1234, "");
        } else {
            fake.SetImage(1234, c.image);
        }
        EXPECT_EQ(Refused(Write(kWeb + "\\a")), !c.trusted) << c.name << " " << c.image;
    }
    // The installed console under an ordinary account (an LD_PRELOAD library in it, say)
    // is refused like any program, and recorded.
    fake.currentName = "KytGuard.exe";
    fake.SetImage(1234, kInstall + "KytGuard.exe");
    Drain();
    fake.ordinaryAccounts.insert(1234);
    EXPECT_TRUE(Refused(Write(kWeb + "\\a")));
    EXPECT_NE(Drain().find("|1234|KytGuard.exe|"), std::string::npos);
    fake.ordinaryAccounts.clear();
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
    // While the guarded prefix is empty no process is trusted.
    ReleaseAllTables(state);
    ASSERT_TRUE(InitDriverState(&state, &fake));
    Rules({{kWeb + "\\", "M", "", {}}});
    fake.currentName = "KytGuard.exe";
    fake.SetImage(1234, "KytGuard.exe");
    EXPECT_TRUE(Refused(Write(kWeb + "\\a")));
}

TEST_F(DecisionTest, ImagePathIsLookedUpOnlyForTrustedNames) {
    Rules({{kWeb + "\\", "M", "", {}}});
    ImageBuilder image;
    image.Settings(1, 0, 0, 0).Rule({kWeb + "\\", "M", "", {}});
    Load(image);  // recording off: no image query for the record either
    fake.imageQueries = 0;
    EXPECT_TRUE(Refused(Write(kWeb + "\\a")));
    EXPECT_EQ(fake.imageQueries, 0);
    // A trusted name where nothing refuses or records: the pass needs no trust.
    fake.currentName = "KytGdSvc.exe";
    fake.SetImage(1234, kInstall + "KytGdSvc.exe");
    EXPECT_FALSE(Refused(Write("\\Device\\HarddiskVolume1\\tmp\\a")));
    EXPECT_EQ(fake.imageQueries, 0);
    EXPECT_FALSE(Refused(Write(kWeb + "\\a")));
    EXPECT_EQ(fake.imageQueries, 1);
}

TEST_F(DecisionTest, SelfGuard) {
    // No rules are loaded, so the refusals below come from the self-guard alone.
    Rules({}, 1);
    EXPECT_TRUE(Refused(Facts(IRP_MJ_SET_INFORMATION, 13, kInstall + "config.db")));
    EXPECT_TRUE(Refused(Rename(kInstall + "config.db", u"\\??\\C:\\tmp\\x")));
    // The source is outside the install folder; the target counts because C: maps to
    // \Device\HarddiskVolume1, which puts it under the prefix.
    EXPECT_TRUE(Refused(Rename("\\Device\\HarddiskVolume1\\tmp\\x", u"\\??\\C:\\KytSoft\\y")));
    EXPECT_FALSE(Refused(Write(kInstall + "config.db")));  // writes are left to the rules
    EXPECT_FALSE(Refused(Facts(IRP_MJ_SET_INFORMATION, 13, "\\Device\\HarddiskVolume1\\tmp\\x")));
    // Self-guard refusals leave no record, although recording is on.
    EXPECT_EQ(Drain(), "");
    fake.currentName = "KytGdSvc.exe";
    fake.SetImage(1234, kInstall + "KytGdSvc.exe");
    EXPECT_FALSE(Refused(Facts(IRP_MJ_SET_INFORMATION, 13, kInstall + "config.db")));
}

TEST_F(DecisionTest, Renames) {
    // The two trees deny different kinds, so the recorded kind shows which end of the rename was
    // judged and as what.
    Rules({{kWeb + "\\", "DN", "", {}}, {"\\Device\\HarddiskVolume2\\site\\", "C", "", {}}});
    // Picks the kind from the last record: the final "|" precedes the path and the one before it
    // precedes the kind. Each call drains, so the next one sees later records alone. With nothing
    // drained the substr is not evaluated.
    auto kindOfRecord = [&]() {
        std::string r = Drain();
        size_t end = r.rfind('|');
        size_t begin = r.rfind('|', end - 1);
        return r.empty() ? std::string("<none>") : r.substr(begin + 1, end - begin - 1);
    };
    // Into the recycle bin: Delete on the source.
    EXPECT_TRUE(Refused(Rename(kWeb + "\\a.html", u"\\??\\D:\\$Recycle.Bin\\S-1\\R1.html")));
    EXPECT_EQ(kindOfRecord(), "\xC9\xBE\xB3\xFD");
    // Inside one protected tree: Rename.
    EXPECT_TRUE(Refused(Rename(kWeb + "\\a.html", u"\\??\\D:\\web\\b.html")));
    EXPECT_EQ(kindOfRecord(), "\xD6\xD8\xC3\xFC\xC3\xFB");
    // Out of the tree, to a bare name, to an unmapped drive: Delete on the source.
    for (const std::u16string& target :
         {std::u16string(u"\\??\\C:\\tmp\\b"), std::u16string(u"b.html"),
          std::u16string(u"\\??\\Q:\\b")}) {
        fake.second = fake.second + 1;  // not a repeat within one second
        EXPECT_TRUE(Refused(Rename(kWeb + "\\a.html", target)));
        EXPECT_EQ(kindOfRecord(), "\xC9\xBE\xB3\xFD");
    }
    // From an unprotected folder into one that forbids Create.
    EXPECT_TRUE(Refused(Rename("\\Device\\HarddiskVolume1\\tmp\\b", u"\\??\\D:\\site\\b")));
    EXPECT_EQ(kindOfRecord(), "\xB4\xB4\xBD\xA8");
    // Neither end lies under a rule, so the rename passes.
    EXPECT_FALSE(Refused(Rename("\\Device\\HarddiskVolume1\\tmp\\b", u"\\??\\C:\\tmp\\c")));
    // Without an information buffer the source alone decides, as Rename.
    RequestFacts bare = Facts(IRP_MJ_SET_INFORMATION, 10, kWeb + "\\a.html");
    // Facts leaves renamePresent false, so there is no target to compare the source with.
    EXPECT_TRUE(Refused(bare));
    EXPECT_EQ(kindOfRecord(), "\xD6\xD8\xC3\xFC\xC3\xFB");
}

TEST_F(DecisionTest, RenameTargetIsTakenUpToItsFirstZero) {
    Rules({{"\\Device\\HarddiskVolume2\\site\\", "C", "", {}}});
    std::u16string target = u"\\??\\C:\\tmp";
    // Appended separately because a literal holding the zero would end there. The length still
    // covers the text behind it, which would reach the protected site folder if it were read.
    target.push_back(0);
    target += u"\\..\\..\\D:\\site\\x";
    EXPECT_FALSE(Refused(Rename("\\Device\\HarddiskVolume1\\tmp\\b", target)));
}

TEST_F(DecisionTest, OverlongRenameTargetsAreCutAndBadLengthsAreEmpty) {
    Rules({{"\\Device\\HarddiskVolume2\\site\\", "C", "", {}}, {kWeb + "\\", "D", "", {}}});
    // 5000 units into a protected folder: cut to 1023 units, still inside it.
    std::u16string target = u"\\??\\D:\\site\\" + std::u16string(5000, u'a');
    EXPECT_TRUE(Refused(Rename("\\Device\\HarddiskVolume1\\tmp\\b", target)));
    RequestFacts f = Rename("\\Device\\HarddiskVolume1\\tmp\\b", target);
    f.renameTargetLength = -4;  // an empty target lies outside every rule
    EXPECT_FALSE(Refused(f));
    // The web rule denies Delete but not Rename. Read in full, this target stays in the tree and
    // would pass, so the refusal below proves that the target was taken as empty.
    f = Rename(kWeb + "\\a", u"\\??\\D:\\web\\b");
    f.renameTargetLength = -1;
    EXPECT_TRUE(Refused(f));  // leaving the tree: Delete on the source
    // A null target with a positive length is treated like the empty one and is not read.
    f.renameTarget = nullptr;
    f.renameTargetLength = 7;
    EXPECT_TRUE(Refused(f));
}

TEST_F(DecisionTest, LongOperationPathsAreJudgedWhole) {
    Rules({{kWeb + "\\", "M", "", {}}, {"\\Device\\HarddiskVolume2\\x\\", "M", "M", {"\\ok\\"}}});
    std::string deep = kWeb + "\\" + std::string(3000, 'd');
    EXPECT_TRUE(Refused(Write(deep)));
    // The exception lies beyond byte 1024 of the path: still seen.
    std::string far = "\\Device\\HarddiskVolume2\\x\\" + std::string(2000, 'd') + "\\ok\\f";
    EXPECT_FALSE(Refused(Write(far)));
    EXPECT_TRUE(Refused(Write("\\Device\\HarddiskVolume2\\x\\" + std::string(2000, 'd'))));
    // Exactly at the stack buffer's edge: 1022 bytes + "\" + zero.
    std::string edge = kWeb + "\\" + std::string(1022 - kWeb.size() - 1, 'e');
    ASSERT_EQ(edge.size(), 1022u);
    EXPECT_TRUE(Refused(Write(edge)));
    // One byte more no longer fits the stack buffer, yet the verdict has to stay the same.
    EXPECT_TRUE(Refused(Write(edge + "f")));
    // Records are dropped when they would not fit, the refusal stays.
    EXPECT_EQ(Drain().find(std::string(3000, 'd')), std::string::npos);
}

TEST_F(DecisionTest, BadNameLengthsPass) {
    // With a rule this wide, a pass can come from the bad length alone; the last write, with a
    // good length, confirms that the rule is in force.
    Rules({{"", "M", "", {}}});  // an empty prefix rule covers everything
    RequestFacts f = Write(kWeb + "\\a");
    f.nameLength = -1;
    EXPECT_FALSE(Refused(f));
    f.nameLength = 0;
    EXPECT_FALSE(Refused(f));
    // One more than 16 bits can hold: narrowed unchecked, it would turn into length 0.
    f.nameLength = 0x10000;
    EXPECT_FALSE(Refused(f));
    f.name = nullptr;
    f.nameLength = 4;
    EXPECT_FALSE(Refused(f));
    EXPECT_TRUE(Refused(Write(kWeb + "\\a")));
}

TEST_F(DecisionTest, NameBufferIsCutAt31Bytes) {
    fake.currentName = std::string(40, 'n');
    char name[32];
    ASSERT_TRUE(GetCurrentProcessName(state, name, sizeof name));
    // A 32-byte buffer leaves 31 bytes for text and one for the zero.
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    // A buffer of 16 bytes is turned down, not filled with a shorter cut.
    EXPECT_FALSE(GetCurrentProcessName(state, name, 16));
    EXPECT_EQ(PostOperation(state), 0);
}

TEST_F(DecisionTest, WantedMatchesTheEarlyExits) {
    Rules({{kWeb + "\\", "M", "", {}}});
    EXPECT_TRUE(PreOperationWanted(state, IRP_MJ_WRITE, 0, true, 100, false));
    EXPECT_FALSE(PreOperationWanted(state, IRP_MJ_WRITE, 0, false, 100, false));
    EXPECT_FALSE(PreOperationWanted(state, IRP_MJ_WRITE, 0, true, 3, false));
    EXPECT_FALSE(PreOperationWanted(state, IRP_MJ_SET_INFORMATION, 14, true, 100, false));
    EXPECT_FALSE(PreOperationWanted(state, IRP_MJ_CREATE, CreateWord(7, 0), true, 100, false));
    EXPECT_TRUE(PreOperationWanted(state, IRP_MJ_CREATE, CreateWord(7, 0x1000), true, 100, false));
}

}  // namespace
}  // namespace kyt::core::test
