// Real threads: checks, launches and appends against replacements of every
// table and against drains. Run under the host-tsan preset as well.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/tests/core_fixture.h"

namespace kyt::core::test {
namespace {

const std::string kWeb = "\\Device\\HarddiskVolume2\\web";

class ConcurrencyTest : public CoreTest {
  protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Allocate reads this plain bool on whichever thread allocates, so it is settled before
        // threads exist.
        fake.poisonAllocations = false;
        // The image table has no lock of its own: entries are made here, and the threads do
        // nothing but look them up.
        fake.SetImage(1234, "\\Device\\HarddiskVolume1\\php-cgi.exe");
        fake.SetImage(900, kWeb + "\\x.exe");
    }
    std::vector<uint8_t> ImageBytes(int variant) {
        ImageBuilder image;
        image.Settings(1, 1, 1, 0);
        // The variant sets the length of the second exception: 1 gives "q", 6 gives six letters,
        // and 7 wraps to an empty text, so successive sets differ.
        image.Rule({kWeb + "\\",
                    "MDX",
                    "M",
                    {".log", std::string(static_cast<size_t>(variant % 7), 'q')}});
        return image.bytes;
    }
};

TEST_F(ConcurrencyTest, ChecksDuringReplacementsNeverSeeFreedTables) {
    std::vector<uint8_t> first = ImageBytes(1);
    ASSERT_EQ(StoreRuleSet(state, first.data(), 607752), 0u);
    // Applied before the threads start, so the checks have a Modify rule to meet from the first
    // pass.
    ApplyPendingRuleSet(state);
    std::atomic<bool> stop{false};
    std::atomic<int> refused{0}, passed{0};
    // Write appends to the fixture's unlocked name store, so the facts are built here. The
    // threads' copies still point into that store.
    std::vector<RequestFacts> facts;
    for (int t = 0; t < 4; ++t)
        facts.push_back(Write(kWeb + "\\page" + std::to_string(t) + ".html"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const RequestFacts f = facts[static_cast<size_t>(t)];
            while (!stop) {
                (PreOperation(state, f) == kPreOpComplete ? refused : passed)++;
                OnProcessCreate(state, 500, 900, true);
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < 200; ++i) {
            std::vector<uint8_t> image = ImageBytes(i);
            StoreRuleSet(state, image.data(), 607752);
            std::string prefix = "\\Device\\HarddiskVolume1\\Kyt" + std::to_string(i) + "\\";
            SetGuardedPrefix(state, prefix.data(), static_cast<int32_t>(prefix.size()));
            Drives({{"C:", "\\Device\\HarddiskVolume1"}, {"D:", "\\Device\\HarddiskVolume2"}});
        }
        // Ends the checkers and the drainer; without it the joins below would wait forever.
        stop = true;
    });
    std::thread drainer([&] {
        while (!stop)
            Drain();
    });
    for (std::thread& t : threads)
        t.join();
    drainer.join();
    // Checks that met a replacement passed; the rest were refused.
    EXPECT_GT(refused.load(), 0);
    // A flag left set would make later checks pass unexamined.
    EXPECT_EQ(LoadFlag(state.tablesUpdating), 0);
}

TEST_F(ConcurrencyTest, AppendsAndDrainsNeverInterleave) {
    ImageBuilder image;
    Load(image);
    constexpr int kThreads = 4, kPerThread = 400;
    std::atomic<bool> done{false};
    std::string drained;
    std::thread drainer([&] {
        while (!done)
            drained += Drain();
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                // Thread and round number make each path distinct, such as \p\2\17\, so no record
                // repeats another while the fake clock stands still.
                std::string path = "\\p\\" + std::to_string(t) + "\\" + std::to_string(i) + "\\";
                AppendRecord(state, 0, kKindModify, T(path), T("php-cgi.exe"), 1234);
            }
        });
    }
    for (std::thread& t : writers)
        t.join();
    // Set once the writers are joined. The drain after the second join collects what was appended
    // since the drainer's last pass, and by then drained has a single user.
    done = true;
    drainer.join();
    drained += Drain();
    // Every handed-out record is whole; dropped ones are simply missing.
    size_t records = 0;
    for (size_t at = 0; at < drained.size();) {
        size_t end = drained.find("{#}", at);
        ASSERT_NE(end, std::string::npos);
        std::string record = drained.substr(at, end - at);
        // Searching backwards from position 0 is a starts-with test. Interleaved records would
        // break this fixed head or lose a {#}.
        ASSERT_EQ(record.rfind("\xC0\xB9\xBD\xD8|1234|php-cgi.exe|", 0), 0u) << record;
        at = end + 3;
        ++records;
    }
    EXPECT_GT(records, 0u);
    // More than 4 * 400 = 1600 would mean a record was handed out twice.
    EXPECT_LE(records, static_cast<size_t>(kThreads * kPerThread));
}

TEST_F(ConcurrencyTest, TwoOperationsFindingAPendingSetApplyItOnce) {
    std::vector<uint8_t> image = ImageBytes(3);
    for (int round = 0; round < 50; ++round) {
        // The set is left pending on purpose, so the two threads below race to apply it.
        ASSERT_EQ(StoreRuleSet(state, image.data(), 607752), 0u);
        RequestFacts fa = Write(kWeb + "\\a"), fb = Write(kWeb + "\\b");
        std::thread a([&] { PreOperation(state, fa); });
        std::thread b([&] { PreOperation(state, fb); });
        a.join();
        b.join();
        // Read without a lock, which is sound because both threads are joined. The image holds one
        // rule.
        EXPECT_EQ(state.ruleTable.count, 1);
        EXPECT_EQ(LoadFlag(state.rulesPending), 0);
    }
}

}  // namespace
}  // namespace kyt::core::test
