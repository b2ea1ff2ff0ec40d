/*
 * Runs path rules, the guarded prefix and the drive map against fake services that can fail a
 * chosen allocation or fault on a chosen source byte. A rule set passes through two steps:
 * StoreRuleSet copies the caller's image, and ApplyPendingRuleSet builds the tables from it. Tests
 * that make the build fail call the two separately and arm the failure in between. Bad counts and
 * lengths are clamped or skipped entry by entry, while a copy that faults leaves the earlier
 * prefix, map or tables in force. Allocation failures are armed by ordinal, so those tests depend
 * on the order in which the code allocates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kWeb = "\\Device\\HarddiskVolume2\\web\\";

class RulesTest : public CoreTest {
  protected:
    // Asks the fast check and the plain scan the same question and records a failure when they
    // differ, so each expectation made through this helper also compares the two for that path and
    // kind.
    bool Denied(const std::string& path, uint8_t kind) {
        bool fast = IsDenied(state, T(path), kind);
        EXPECT_EQ(fast, IsDeniedPlain(state, T(path), kind)) << path;
        return fast;
    }
};

TEST_F(RulesTest, PrefixAndWholePathMatching) {
    ProtectionRule prefix{};
    // The rule only borrows the string's bytes. Nothing here releases the rule, so the string just
    // has to outlive its use.
    prefix.path.buffer = const_cast<char*>(kWeb.data());
    prefix.path.length = static_cast<uint16_t>(kWeb.size());
    EXPECT_TRUE(RuleMatches(prefix, T(kWeb)));
    EXPECT_TRUE(RuleMatches(prefix, T("\\DEVICE\\harddiskvolume2\\WEB\\a\\b.txt\\")));
    EXPECT_FALSE(RuleMatches(prefix, T("\\Device\\HarddiskVolume2\\web2\\a.txt\\")));
    // Without a closing backslash the prefix is a plain run of bytes: "...\web" also begins
    // "...\web2\a.txt\", so the sibling folder falls under the rule. A rule meant for one folder
    // has to end in a backslash.
    std::string bare = "\\Device\\HarddiskVolume2\\web";
    prefix.path.buffer = const_cast<char*>(bare.data());
    prefix.path.length = static_cast<uint16_t>(bare.size());
    EXPECT_TRUE(RuleMatches(prefix, T("\\Device\\HarddiskVolume2\\web2\\a.txt\\")));

    // Mode 1 accepts the rule's own path, or that path plus one closing backslash, and nothing
    // longer. ".bak\", "\x\" and "x" each add something else, so a rule for a file covers neither
    // similar names nor paths below it.
    std::string file = kWeb + "index.html";
    ProtectionRule whole{};
    whole.matchMode = 1;
    whole.path.buffer = const_cast<char*>(file.data());
    whole.path.length = static_cast<uint16_t>(file.size());
    EXPECT_TRUE(RuleMatches(whole, T(file + "\\")));  // file operation
    EXPECT_TRUE(RuleMatches(whole, T(file)));         // launch
    EXPECT_TRUE(RuleMatches(whole, T(kWeb + "INDEX.HTML\\")));
    EXPECT_FALSE(RuleMatches(whole, T(file + ".bak\\")));
    EXPECT_FALSE(RuleMatches(whole, T(file + "\\x\\")));
    EXPECT_FALSE(RuleMatches(whole, T(file + "x")));
}

TEST_F(RulesTest, ExceptionsAndSeveralRules) {
    // A row holds the path, the kinds denied, the kinds allowed where an exception matches, and
    // the exception texts. Once an exception text is found in the path, the allow list decides
    // instead of the deny list.
    Load({{kWeb, "MDCN", "M", {".log"}},
          {kWeb + "all\\", "M", "", {"\\inner\\"}},
          {kWeb + "twin\\", "", "", {}},
          {kWeb + "twin\\", "M", "", {}}});
    // ".log" is found although the case differs and a backslash follows it: exceptions are
    // searched for inside the path, not compared with its end.
    EXPECT_FALSE(Denied(kWeb + "logs\\a.LOG\\", kKindModify));
    EXPECT_TRUE(Denied(kWeb + "logs\\a.log\\", kKindDelete));  // allow flags permit only Modify
    EXPECT_TRUE(Denied(kWeb + "a.txt\\", kKindModify));
    EXPECT_FALSE(Denied(kWeb + "a.txt\\", kKindRead));
    // An exception with every allow flag 0 forbids every kind inside it.
    EXPECT_TRUE(Denied(kWeb + "all\\inner\\x\\", kKindRead));
    // Outside "\inner\" the deny lists decide, and neither "M" of this rule nor "MDCN" of the one
    // above it names Read.
    EXPECT_FALSE(Denied(kWeb + "all\\x\\", kKindRead));
    // One allowing and one forbidding rule: denied.
    EXPECT_TRUE(Denied(kWeb + "twin\\x\\", kKindModify));
    // Kinds outside 1..6 are never denied.
    EXPECT_FALSE(Denied(kWeb + "a.txt\\", 0));
    EXPECT_FALSE(Denied(kWeb + "a.txt\\", 7));
    EXPECT_FALSE(Denied("\\Device\\HarddiskVolume1\\x\\", kKindModify));
}

TEST_F(RulesTest, NonAsciiBytesMatchExactly) {
    // 0xC4 and 0xE4 differ by 0x20, just as 'A' and 'a' do. A fold that set this bit on every byte
    // would take the two folders for one and deny writes in the wrong place.
    std::string folder = kWeb + "\xC4\xE3\\";
    Load({{folder, "M", "", {}}});
    EXPECT_TRUE(Denied(folder + "a\\", kKindModify));
    EXPECT_FALSE(Denied(kWeb + "\xE4\xE3\\a\\", kKindModify));
}

TEST_F(RulesTest, ImageEntriesAreClampedAndDenyReadDropsExceptions) {
    ImageBuilder image;
    // A rule that denies Read is stored without its exceptions and with allowRead cleared, so none
    // of these five texts reaches the table.
    image.Rule({kWeb + "r\\", "RM", "RM", {"\\x\\", "\\y\\", "\\z\\", "\\u\\", "\\v\\"}});
    image.Rule({kWeb + "big\\", "M", "M", {"\\x\\"}});
    // The count is overwritten after Rule has laid out the entry, which gives an image whose count
    // disagrees with the single text it holds.
    image.Entry(1).exceptionCount = 200;
    image.Rule({kWeb + "neg\\", "M", "M", {"\\x\\"}});
    image.Entry(2).exceptionCount = -3;
    Load(image);
    ASSERT_EQ(state.ruleTable.count, 3);
    EXPECT_EQ(state.ruleTable.rules[0].exceptionCount, 0);
    EXPECT_EQ(state.ruleTable.rules[0].exceptionTexts, nullptr);
    EXPECT_EQ(state.ruleTable.rules[0].allowRead, 0);
    // 200 becomes 64 slots; the 63 empty slots hold empty texts, found everywhere.
    EXPECT_EQ(state.ruleTable.rules[1].exceptionCount, 64);
    EXPECT_FALSE(Denied(kWeb + "big\\a\\", kKindModify));
    EXPECT_EQ(state.ruleTable.rules[2].exceptionCount, 0);
    // -3 is taken as 0, so "\x\" is no exception here and its path is denied like the rest of the
    // folder.
    EXPECT_TRUE(Denied(kWeb + "neg\\x\\", kKindModify));
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    EXPECT_EQ(state.pendingLength, 0);
}

TEST_F(RulesTest, RuleCountBeyondTheTableStopsAt64) {
    ImageBuilder image;
    for (int i = 0; i < 64; ++i)
        image.Rule({kWeb + std::to_string(i) + "\\", "M", "", {}});
    // Only 64 entries were added and the count claims six more; the build has to stop at the
    // table's size.
    image.Image().ruleCount = 70;
    Load(image);
    EXPECT_EQ(state.ruleTable.count, 64);
    // A negative count is taken as 0, but the image is still applied: the 64 rules loaded before
    // give way to an empty table.
    image.Image().ruleCount = -1;
    Load(image);
    EXPECT_EQ(state.ruleTable.count, 0);
}

TEST_F(RulesTest, FieldLimitsOfEntries) {
    ImageBuilder image;
    image.Rule({kWeb + "long\\", "M", "M", {"\\x\\", "\\keep\\"}});
    image.Entry(0).pathLength = 5000;              // cut to the 1024-byte field
    image.Entry(0).exceptions[0].length = 100000;  // cut to the 128-byte field
    image.Entry(0).exceptions[1].length = -7;      // skipped
    image.Rule({kWeb + "neg\\", "M", "", {}});
    image.Entry(1).pathLength = -1;  // the rule is skipped
    image.Rule({kWeb + "ok\\", "M", "", {}});
    Load(image);
    // Three entries give two rules. The one with pathLength -1 takes no slot, so "ok\" moves from
    // entry 2 to rule 1, and an index into the table need not be the index in the image.
    ASSERT_EQ(state.ruleTable.count, 2);
    EXPECT_EQ(state.ruleTable.rules[0].path.length, 1024);
    EXPECT_EQ(state.ruleTable.rules[0].exceptionCount, 1);
    EXPECT_EQ(state.ruleTable.rules[0].exceptionTexts[0].length, 128);
    // The string is built from the pointer alone, so this also needs a zero byte right after the
    // stored path.
    EXPECT_EQ(std::string(state.ruleTable.rules[1].path.buffer), kWeb + "ok\\");
}

TEST_F(RulesTest, StoredRuleSetWaitsForApplyAndWrongSizesAreIgnored) {
    ImageBuilder image;
    image.Rule({kWeb, "M", "", {}});
    // A wrong size or a null pointer returns 0 just as a stored image does; the pending flag is
    // what tells them apart. Only exactly 607752 bytes are accepted.
    EXPECT_EQ(StoreRuleSet(state, image.bytes.data(), 607751), 0u);
    EXPECT_EQ(StoreRuleSet(state, image.bytes.data(), 607753), 0u);
    EXPECT_EQ(StoreRuleSet(state, nullptr, 607752), 0u);
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    EXPECT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), 0u);
    EXPECT_EQ(LoadFlag(state.rulesPending), 1);
    EXPECT_EQ(state.ruleTable.count, 0);
    ApplyPendingRuleSet(state);
    EXPECT_EQ(state.ruleTable.count, 1);
    EXPECT_EQ(state.settings.protectionEnabled, 1);
}

TEST_F(RulesTest, FaultWhileCopyingARuleSetKeepsTheTables) {
    Load({{kWeb, "M", "", {}}});
    ImageBuilder image;
    // The bad byte lies inside the image, so the copy cannot complete. If the buffer were still
    // marked pending, the apply below would build from a partial image and replace the rule loaded
    // above.
    fake.faultBegin = image.bytes.data() + 1000;
    fake.faultEnd = image.bytes.data() + 1001;
    EXPECT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), kStatusAccessViolation);
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    ApplyPendingRuleSet(state);
    EXPECT_EQ(state.ruleTable.count, 1);
}

// Copying from the sender can fault pages in, and the page-in reaches the
// filter on the same thread: nothing may be pending while the buffer is being
// overwritten, or that nested operation would apply a torn image (or wait for
// the pending lock its own thread holds).
TEST_F(RulesTest, NothingIsPendingWhileTheBufferIsOverwritten) {
    ImageBuilder first, second;
    first.Rule({kWeb + "a\\", "M", "", {}});
    second.Rule({kWeb + "b\\", "M", "", {}});
    // This store leaves the flag at 1, so the second copy starts with a pending image that has to
    // be withdrawn first. Without it the flag would be 0 during the copy anyway.
    ASSERT_EQ(StoreRuleSet(state, first.bytes.data(), 607752), 0u);
    // The flag cannot hold -1, so reading 0 later shows both that the hook ran and that the flag
    // was clear at that moment.
    int pendingDuringCopy = -1;
    fake.duringCopyFromCaller = [&] { pendingDuringCopy = LoadFlag(state.rulesPending); };
    ASSERT_EQ(StoreRuleSet(state, second.bytes.data(), 607752), 0u);
    EXPECT_EQ(pendingDuringCopy, 0);
    EXPECT_EQ(LoadFlag(state.rulesPending), 1);
    ApplyPendingRuleSet(state);
    ASSERT_EQ(state.ruleTable.count, 1);
    EXPECT_EQ(std::string(state.ruleTable.rules[0].path.buffer), kWeb + "b\\");
}

TEST_F(RulesTest, AllocationFailureDuringRebuildSkipsOnlyThatRule) {
    ImageBuilder image;
    image.Rule({kWeb + "a\\", "M", "", {}});
    image.Rule({kWeb + "b\\", "M", "M", {"\\x\\"}});
    image.Rule({kWeb + "c\\", "M", "", {}});
    ASSERT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), 0u);
    fake.FailAllocationNumber(3);  // rule a's path, rule b's path, rule b's exception array
    ApplyPendingRuleSet(state);
    // Rule b is given up as a whole when its exception array cannot be allocated, and the build
    // goes on: c takes the slot after a, which gives 2 rules.
    ASSERT_EQ(state.ruleTable.count, 2);
    EXPECT_TRUE(Denied(kWeb + "c\\x\\", kKindModify));
    EXPECT_FALSE(Denied(kWeb + "b\\x\\", kKindModify));
}

TEST_F(RulesTest, MatcherAllocationFailureFallsBackToThePlainScan) {
    ImageBuilder image;
    image.Rule({kWeb, "M", "M", {".log"}});
    ASSERT_EQ(StoreRuleSet(state, image.bytes.data(), 607752), 0u);
    fake.FailAllocationNumber(4);  // path, array, text, then the matcher
    ApplyPendingRuleSet(state);
    // A missing matcher does not undo the apply. The rules are in place, and IsDenied must give
    // the same answers without it, exceptions included.
    EXPECT_EQ(state.matcher, nullptr);
    EXPECT_TRUE(Denied(kWeb + "a.txt\\", kKindModify));
    EXPECT_FALSE(Denied(kWeb + "a.log\\", kKindModify));
}

TEST_F(RulesTest, UnderAnyRuleGuardedTreeAndRecycleBin) {
    // The rule denies nothing, yet the path below still counts as under it: the question is where
    // a path lies, not what is forbidden there.
    Load({{kWeb, "", "", {}}});
    EXPECT_TRUE(IsUnderAnyRule(state, T(kWeb + "a\\")));
    EXPECT_FALSE(IsUnderAnyRule(state, T("")));
    // An empty guarded prefix matches every non-empty path.
    EXPECT_TRUE(IsInGuardedTree(state, T("\\x\\")));
    EXPECT_FALSE(IsInGuardedTree(state, T("")));
    Prefix("\\Device\\HarddiskVolume1\\Kyt\\");
    // A path equal to the prefix is inside the tree, so the guarded folder itself is covered as
    // well as what it holds.
    EXPECT_TRUE(IsInGuardedTree(state, T("\\device\\harddiskvolume1\\kyt\\")));
    EXPECT_TRUE(IsInGuardedTree(state, T("\\Device\\HarddiskVolume1\\Kyt\\a\\")));
    EXPECT_FALSE(IsInGuardedTree(state, T("\\Device\\HarddiskVolume1\\Ky\\")));
    // The folder name needs a backslash on both sides, which is why "\recycler.txt\" below is not
    // taken for the bin.
    EXPECT_TRUE(IsRecycleBinPath(T("\\Device\\V2\\$Recycle.Bin\\S-1\\a\\")));
    EXPECT_TRUE(IsRecycleBinPath(T("\\Device\\V2\\RECYCLER\\a\\")));
    EXPECT_FALSE(IsRecycleBinPath(T("\\recycler\\a\\")));  // position 0 does not count
    EXPECT_FALSE(IsRecycleBinPath(T("\\Device\\V2\\recycler.txt\\")));
}

TEST_F(RulesTest, GuardedPrefixLimits) {
    Prefix("\\Device\\HarddiskVolume1\\Kyt\\");
    std::string tooLong(1025, 'a');
    // Lengths outside 1..1024 and a null pointer are ignored with status 0, and the prefix set
    // before stays.
    EXPECT_EQ(SetGuardedPrefix(state, tooLong.data(), 1025), 0u);
    EXPECT_EQ(SetGuardedPrefix(state, tooLong.data(), 0), 0u);
    EXPECT_EQ(SetGuardedPrefix(state, tooLong.data(), -5), 0u);
    EXPECT_EQ(SetGuardedPrefix(state, nullptr, 10), 0u);
    EXPECT_EQ(std::string(state.guardedPrefix.buffer, state.guardedPrefix.length),
              "\\Device\\HarddiskVolume1\\Kyt\\");
    EXPECT_EQ(SetGuardedPrefix(state, tooLong.data(), 1024), 0u);
    EXPECT_EQ(state.guardedPrefix.length, 1024);
    // A fault or a failed allocation keeps the old prefix.
    fake.faultBegin = tooLong.data();
    fake.faultEnd = tooLong.data() + 1;
    EXPECT_EQ(SetGuardedPrefix(state, tooLong.data(), 10), kStatusAccessViolation);
    EXPECT_EQ(state.guardedPrefix.length, 1024);
    fake.faultBegin = fake.faultEnd = nullptr;
    // Counting starts at this call, so 1 is the very next allocation. The new block has to be
    // obtained before the old prefix is given up; otherwise a failure would leave an empty prefix,
    // which matches every non-empty path.
    fake.FailAllocationNumber(1);
    SetGuardedPrefix(state, "\\x\\", 3);
    EXPECT_EQ(state.guardedPrefix.length, 1024);
}

class DriveMapTest : public CoreTest {
  protected:
    // Maps one rename target into an owned string of capacity 1030 (1024 + 6) and returns a copy.
    // A target that cannot be mapped must leave the result empty, and the string is released in
    // both cases.
    std::string Map(const std::string& target) {
        CountedString result{};
        EXPECT_TRUE(CreateOwnedString(fake, &result, 1024));
        bool mapped = MapRenameTarget(state, T(target), &result);
        std::string out = mapped ? std::string(result.buffer, result.length) : "<unmapped>";
        if (!mapped) {
            EXPECT_EQ(result.length, 0);
        }
        ReleaseOwnedString(fake, &result);
        return out;
    }
};

TEST_F(DriveMapTest, RenameTargets) {
    Drives({{"C:", "\\Device\\HarddiskVolume1"}, {"D:", "\\Device\\HarddiskVolume2"}});
    // "c:" matches "C:" and is replaced by its device path, the doubled backslash shrinks to one,
    // and a closing backslash is added. That is the form in which rules see the path of a file
    // operation.
    EXPECT_EQ(Map("\\??\\c:\\a\\\\b.txt"), "\\Device\\HarddiskVolume1\\a\\b.txt\\");
    EXPECT_EQ(Map("\\??\\D:\\wwwroot\\new.html"), "\\Device\\HarddiskVolume2\\wwwroot\\new.html\\");
    EXPECT_EQ(Map("\\??\\C:"), "\\Device\\HarddiskVolume1\\");
    // A bare name has no drive, and Q: is not in the map, so there is no device path to start
    // from.
    EXPECT_EQ(Map("b.txt"), "<unmapped>");
    EXPECT_EQ(Map("\\??\\Q:\\x"), "<unmapped>");
    EXPECT_EQ(Map(""), "<unmapped>");
}

TEST_F(DriveMapTest, PiecesThatDoNotFitAreLeftOut) {
    Drives({{"C:", "\\Device\\HarddiskVolume1"}});
    std::string big(1000, 'b');
    // The device path and its backslash take 24 bytes, and the first long piece brings that to
    // 1024. The next 1000 bytes would pass 1030 and are dropped, but their backslash stays. With
    // "z" and the closing backslash the result is 1028 bytes.
    std::string mapped = Map("\\??\\C:\\" + big + "\\" + big + "\\z");
    // Capacity 1030: the second long piece does not fit, the short one after it does.
    EXPECT_EQ(mapped, "\\Device\\HarddiskVolume1\\" + big + "\\\\z\\");
    EXPECT_LE(mapped.size(), 1030u);
}

TEST_F(DriveMapTest, RecordsLimitsAndReplacement) {
    // A record is 68 bytes: 4 for the drive name, then 64 for the device path. The second one
    // therefore starts at 68 and its path at 72.
    std::vector<uint8_t> payload(150, 0);
    std::memcpy(payload.data(), "C:", 2);
    std::memcpy(payload.data() + 4, "\\Device\\HarddiskVolume1", 23);
    std::memcpy(payload.data() + 68, "D:", 2);
    std::memcpy(payload.data() + 72, "\\Device\\HarddiskVolume2", 23);
    // 150 bytes hold two whole records (136); the 14 bytes left over are ignored.
    SetDriveMap(state, payload.data(), 150);
    EXPECT_EQ(state.driveMap.count, 2);
    SetDriveMap(state, payload.data(), 68);
    EXPECT_EQ(state.driveMap.count, 1);
    // An empty or null payload does not clear the map; the single record set just before stays.
    SetDriveMap(state, payload.data(), 0);
    SetDriveMap(state, nullptr, 68);
    EXPECT_EQ(state.driveMap.count, 1);

    // Unterminated fields are taken up to their end; records past 16 are ignored.
    std::vector<uint8_t> many(20 * 68, 'x');
    SetDriveMap(state, many.data(), static_cast<int32_t>(many.size()));
    ASSERT_EQ(state.driveMap.count, 16);
    EXPECT_EQ(state.driveMap.entries[0].driveName.length, 4);
    EXPECT_EQ(state.driveMap.entries[0].devicePath.length, 64);
    EXPECT_EQ(state.driveMap.entries[15].devicePath.buffer[64], 0);
}

TEST_F(DriveMapTest, FaultWhileCopyingKeepsTheOldMap) {
    Drives({{"C:", "\\Device\\HarddiskVolume1"}});
    std::vector<uint8_t> payload(136, 0);
    // Offset 100 lies in the second record. The first one is readable, but it must not be taken
    // over alone: the map changes as a whole or not at all.
    fake.faultBegin = payload.data() + 100;
    fake.faultEnd = payload.data() + 101;
    EXPECT_EQ(SetDriveMap(state, payload.data(), 136), kStatusAccessViolation);
    EXPECT_EQ(state.driveMap.count, 1);
    EXPECT_EQ(Map("\\??\\C:\\a"), "\\Device\\HarddiskVolume1\\a\\");
}

TEST(InitDriverState, FailsCleanlyOnEveryAllocation) {
    for (int n = 1; n <= 5; ++n) {
        FakeServices fake;
        DriverState state{};
        // The test calls no teardown, so InitDriverState itself has to free what it had allocated
        // before the failing step. A fresh fake for each n keeps the block count to that one
        // attempt.
        fake.FailAllocationNumber(n);
        EXPECT_FALSE(InitDriverState(&state, &fake)) << n;
        EXPECT_EQ(fake.LiveBlocks(), 0u) << n;
    }
}

TEST_F(RulesTest, StatusReportsSettingsAndCounters) {
    ImageBuilder image;
    // The single 0 is the third argument and comes back as recordingEnabled, so a mix-up with a
    // neighbouring setting would show.
    image.Settings(1, 1, 0, 1).Rule({kWeb, "M", "", {}});
    Load(image);
    Prefix("\\Device\\HarddiskVolume1\\Kyt\\");
    Drives({{"C:", "\\Device\\HarddiskVolume1"}});
    CoreStatus status{};
    GetCoreStatus(state, &status);
    EXPECT_EQ(status.protectionEnabled, 1);
    EXPECT_EQ(status.selfGuardEnabled, 1);
    EXPECT_EQ(status.recordingEnabled, 0);
    EXPECT_EQ(status.skipExplorerRecords, 1);
    EXPECT_EQ(status.ruleCount, 1);
    EXPECT_EQ(status.driveMapCount, 1);
    EXPECT_STREQ(status.prefix, "\\Device\\HarddiskVolume1\\Kyt\\");
    EXPECT_EQ(status.queuedRecords, 0);
}

}  // namespace
}  // namespace kyt::core::test
