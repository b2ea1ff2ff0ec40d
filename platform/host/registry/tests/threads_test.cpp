// Threads of one process writing through one shared Registry and through Registry objects of
// their own: every value arrives.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/registry/tests/temp_root.h"

namespace kyt::hostreg::test {
namespace {

class HostRegistryThreads : public TempRoot {
  protected:
    // Four threads with 25 values each make the 100 that ExpectAllValues counts. The names, t0v0
    // to t3v24, are all different, so a lost write shows up as a lower count.
    static constexpr int kThreads = 4;
    static constexpr int kValuesEach = 25;

    // Reports through `ok` and leaves the checking to the test's own thread. The first failure
    // ends the loop and stays in `ok`.
    static void WriteValues(Registry& reg, int thread, bool& ok) {
        Key key;
        ok = reg.CreateKey(Hklm(), u"SOFTWARE\\Load", kKeyAllAccess, key) == kOk;
        for (int i = 0; ok && i < kValuesEach; ++i) {
            const std::string name = "t" + std::to_string(thread) + "v" + std::to_string(i);
            ok = SetSz(reg, key, std::u16string(name.begin(), name.end()), u"x") == kOk;
        }
    }

    void ExpectAllValues() {
        // A new object, so the count comes from the file and not from what a writer held in
        // memory.
        Registry reg(file_);
        Key key;
        ASSERT_EQ(reg.OpenKey(Hklm(), u"SOFTWARE\\Load", kKeyRead, key), kOk);
        KeyInfo info;
        ASSERT_EQ(reg.QueryInfo(key, info), kOk);
        EXPECT_EQ(info.values, static_cast<std::uint32_t>(kThreads * kValuesEach));
    }
};

TEST_F(HostRegistryThreads, SharedEngineLosesNothing) {
    Registry shared(file_);
    std::vector<std::thread> threads;
    // Each thread writes its own element, which needs no lock. A std::vector<bool> packs its bits
    // together and would make this a data race.
    bool ok[kThreads] = {};
    for (int t = 0; t < kThreads; ++t) {
        // `t` is copied because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] { WriteValues(shared, t, ok[t]); });
    }
    // All threads must be joined before `ok` is read and before the captured locals go away.
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (bool each : ok) {
        EXPECT_TRUE(each);
    }
    ExpectAllValues();
}

TEST_F(HostRegistryThreads, EngineObjectsOfTheirOwnLoseNothing) {
    std::vector<std::thread> threads;
    bool ok[kThreads] = {};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // With one object per thread, a lock inside a Registry object can't keep these writers
            // apart; they meet only at the file.
            Registry own(file_);
            WriteValues(own, t, ok[t]);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (bool each : ok) {
        EXPECT_TRUE(each);
    }
    ExpectAllValues();
}

}  // namespace
}  // namespace kyt::hostreg::test
