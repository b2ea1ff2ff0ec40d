// Applying a pending rule set: built outside the table lock and swapped in,
// never from paging I/O nor on a thread that holds a lock of the core.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kWeb = "\\Device\\HarddiskVolume2\\web";

class RuleApplyTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        fake.poisonAllocations = false;
        fake.SetImage(1234, "\\Device\\HarddiskVolume1\\php-cgi.exe");
    }
    // Modify forbidden under dir; exceptions make the build take allocations.
    static std::vector<uint8_t> DenyModify(const std::string& dir) {
        ImageBuilder image;
        image.Rule({kWeb + "\\" + dir + "\\", "M", "M", {".log", ".tmp"}});
        return image.bytes;
    }
    void Store(const std::vector<uint8_t>& image) {
        ASSERT_EQ(StoreRuleSet(state, image.data(), static_cast<int32_t>(image.size())), 0u);
    }
    RequestFacts Paging(RequestFacts f) {
        f.pagingIo = true;
        return f;
    }
};

TEST_F(RuleApplyTest, PagingIoNeverAppliesThePendingSet) {
    Store(DenyModify("a"));
    EXPECT_FALSE(Refused(Paging(Write(kWeb + "\\a\\x.html"))));  // judged on the empty table
    EXPECT_EQ(LoadFlag(state.rulesPending), 1);
    EXPECT_TRUE(Refused(Write(kWeb + "\\a\\x.html")));
    EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    EXPECT_TRUE(Refused(Paging(Write(kWeb + "\\a\\x.html"))));  // paging I/O is still judged
}

// Inside a file system's operation the thread may hold that file system's
// locks; the pending set waits for a thread of its own.
TEST_F(RuleApplyTest, ATopLevelIrpNeverAppliesThePendingSet) {
    Store(DenyModify("a"));
    RequestFacts nested = Write(kWeb + "\\a\\x.html");
    nested.topLevelIrp = true;
    EXPECT_FALSE(Refused(nested));
    EXPECT_EQ(LoadFlag(state.rulesPending), 1);
    EXPECT_TRUE(Refused(Write(kWeb + "\\a\\x.html")));
    EXPECT_TRUE(Refused(nested));  // judged by the rules in force
}

// A page-in inside a check (here: while the process name is read, under the
// shared table lock) re-enters the filter on the same thread. Neither a paging
// nor any other nested request may wait for the table lock exclusively.
TEST_F(RuleApplyTest, NestedRequestsInsideACheckDoNotApply) {
    Store(DenyModify("a"));
    ApplyPendingRuleSet(state);
    bool nestedPaging = false, nestedOther = false;
    uint8_t pendingAfterNested = 0;
    fake.duringNameQuery = [&] {
        Store(DenyModify("b"));
        nestedPaging = Refused(Paging(Write(kWeb + "\\a\\p.html")));
        nestedOther = Refused(Facts(IRP_MJ_READ, 0, kWeb + "\\a\\q.html"));
        pendingAfterNested = LoadFlag(state.rulesPending);
    };
    EXPECT_TRUE(Refused(Write(kWeb + "\\a\\x.html")));
    EXPECT_EQ(fake.recursiveWaits.load(), 0);
    EXPECT_TRUE(nestedPaging);  // judged, by the rules in force
    EXPECT_FALSE(nestedOther);
    EXPECT_EQ(pendingAfterNested, 1);
    // The next request outside the core applies the new set.
    EXPECT_TRUE(Refused(Write(kWeb + "\\b\\x.html")));
    EXPECT_FALSE(Refused(Write(kWeb + "\\a\\x.html")));
    EXPECT_EQ(fake.recursiveWaits.load(), 0);
}

TEST_F(RuleApplyTest, ApplyOnAThreadHoldingACoreLockIsPutOff) {
    Store(DenyModify("a"));
    for (LockId id : {LockId::kTables, LockId::kPending, LockId::kQueue}) {
        ASSERT_TRUE(fake.TryAcquireShared(id));
        ApplyPendingRuleSet(state);
        fake.ReleaseShared(id);
        EXPECT_EQ(LoadFlag(state.rulesPending), 1) << static_cast<int>(id);
    }
    EXPECT_EQ(fake.recursiveWaits.load(), 0);
    ApplyPendingRuleSet(state);
    EXPECT_EQ(state.ruleTable.count, 1);
}

// Checks on other threads while the new tables are being built are judged by
// the old rules, not passed; right after the apply they see the new ones.
TEST_F(RuleApplyTest, ChecksDuringTheBuildSeeTheOldRules) {
    Store(DenyModify("a"));
    ApplyPendingRuleSet(state);
    Store(DenyModify("b"));
    std::thread::id applier = std::this_thread::get_id();
    int checksDuringBuild = 0, oldRefused = 0, newRefused = 0;
    RequestFacts oldWrite = Write(kWeb + "\\a\\x.html"), newWrite = Write(kWeb + "\\b\\x.html");
    fake.duringAllocate = [&](PoolType, size_t) {
        if (std::this_thread::get_id() != applier || LoadFlag(state.applying) == 0)
            return;
        ++checksDuringBuild;
        std::thread checker([&] {
            oldRefused += PreOperation(state, oldWrite) == kPreOpComplete;
            newRefused += PreOperation(state, newWrite) == kPreOpComplete;
        });
        checker.join();
    };
    ApplyPendingRuleSet(state);
    fake.duringAllocate = nullptr;
    ASSERT_GT(checksDuringBuild, 0);
    EXPECT_EQ(oldRefused, checksDuringBuild);
    EXPECT_EQ(newRefused, 0);
    EXPECT_FALSE(Refused(oldWrite));
    EXPECT_TRUE(Refused(newWrite));
}

// Real threads: a path forbidden by both sets is refused by every check that
// finds the table lock free, however the sets alternate underneath.
TEST_F(RuleApplyTest, ConcurrentChecksAcrossSwapsSeeOneSetOrTheOther) {
    auto image = [](int variant) {
        ImageBuilder b;
        b.Rule(
            {kWeb + "\\", "M", "M", {".log", std::string(static_cast<size_t>(variant) + 1, 'q')}});
        b.Rule({kWeb + "\\v" + std::to_string(variant % 2) + "\\", "R", "", {}});
        return b.bytes;
    };
    Store(image(1));
    ApplyPendingRuleSet(state);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, wrong{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 3; ++t) {
        checkers.emplace_back([&, t] {
            const std::string path = kWeb + "\\page" + std::to_string(t) + ".html\\";
            KernelServices& s = fake;
            while (!stop) {
                // Judged under the lock as PreOperation judges, so that a busy
                // lock (a swap) is told apart from a wrong answer.
                if (!s.TryAcquireShared(LockId::kTables))
                    continue;
                if (LoadFlag(state.tablesUpdating) == 0)
                    (IsDenied(state, T(path), kKindModify) ? refused : wrong)++;
                s.ReleaseShared(LockId::kTables);
            }
        });
    }
    for (int i = 2; i < 100; ++i) {
        Store(image(i % 20));
        ApplyPendingRuleSet(state);
    }
    stop = true;
    for (std::thread& t : checkers)
        t.join();
    EXPECT_GT(refused.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kyt::core::test
