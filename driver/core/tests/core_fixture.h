// Rule-set images built from short descriptions, and a fixture holding a fresh
// driver state over the fake services.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "driver/core/bytes.h"
#include "driver/core/core.h"
#include "driver/core/tests/fake_services.h"

namespace kyt::core::test {

// Kind letters: R Read, C Create, M Modify, X Execute, D Delete, N Rename.
struct RuleSpec {
    std::string path;
    std::string deny;
    std::string allow;
    std::vector<std::string> exceptions;
    bool whole = false;
    bool audit = false;  // entry byte 13: recorded, not refused
};

class ImageBuilder {
  public:
    ImageBuilder() : bytes(wire::kRuleSetImageBytes, 0) { Settings(1, 0, 1, 0); }

    ImageBuilder& Settings(uint8_t protection, uint8_t selfGuard, uint8_t recording,
                           uint8_t skipExplorer) {
        Image().protectionEnabled = protection;
        Image().selfGuardEnabled = selfGuard;
        Image().recordingEnabled = recording;
        Image().skipExplorerRecords = skipExplorer;
        return *this;
    }

    ImageBuilder& Rule(const RuleSpec& spec) {
        wire::RuleEntry& e = Entry(Image().ruleCount++);
        e.matchMode = spec.whole ? 1 : 0;
        e.audit = spec.audit ? 1 : 0;
        SetFlags(spec.deny, &e.denyRead);
        SetFlags(spec.allow, &e.allowRead);
        e.pathLength = static_cast<int32_t>(spec.path.size());
        std::memcpy(e.path, spec.path.data(), spec.path.size());
        e.exceptionCount = static_cast<int32_t>(spec.exceptions.size());
        for (size_t j = 0; j < spec.exceptions.size(); ++j) {
            e.exceptions[j].length = static_cast<int32_t>(spec.exceptions[j].size());
            std::memcpy(e.exceptions[j].text, spec.exceptions[j].data(), spec.exceptions[j].size());
        }
        return *this;
    }

    wire::RuleSetImage& Image() { return *reinterpret_cast<wire::RuleSetImage*>(bytes.data()); }
    wire::RuleEntry& Entry(int32_t i) { return Image().rules[i]; }

    std::vector<uint8_t> bytes;

  private:
    // Wire order of the six flags: Read, Modify, Delete, Execute, Create, Rename.
    static void SetFlags(const std::string& kinds, uint8_t* first) {
        // A letter's position is its offset from first, so "DN" sets first[2] and first[5]. A
        // letter outside the six has no position and must not be passed.
        const std::string order = "RMDXCN";
        for (char k : kinds)
            first[order.find(k)] = 1;
    }
};

// Borrows the string, which must outlive the Text. The length is narrowed to 16 bits, so at most
// 65535 bytes can be described.
inline Text T(const std::string& s) {
    return Text{s.data(), static_cast<uint16_t>(s.size())};
}

class CoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fake.lowerVolume = &lowerVolume_;
        ASSERT_TRUE(InitDriverState(&state, &fake, options));
    }
    void TearDown() override {
        ReleaseAllTables(state);
        EXPECT_EQ(fake.LiveBlocks(), 0u);
        EXPECT_EQ(fake.BadFrees(), 0);
    }

    void Load(ImageBuilder& image) {
        // Storing leaves the set pending; applying it right after puts it in force before the
        // test's next request.
        ASSERT_EQ(StoreRuleSet(state, image.bytes.data(), static_cast<int32_t>(image.bytes.size())),
                  0u);
        ApplyPendingRuleSet(state);
    }
    void Load(std::vector<RuleSpec> rules) {
        ImageBuilder image;
        for (const RuleSpec& r : rules)
            image.Rule(r);
        Load(image);
    }
    void Prefix(const std::string& prefix) {
        SetGuardedPrefix(state, prefix.data(), static_cast<int32_t>(prefix.size()));
    }
    void Drives(const std::vector<std::pair<std::string, std::string>>& drives) {
        std::vector<wire::DriveMapRecord> records(drives.size());
        for (size_t i = 0; i < drives.size(); ++i) {
            // Zero-filled first, so names shorter than their fields are followed by zeros.
            std::memset(&records[i], 0, sizeof records[i]);
            std::memcpy(records[i].driveName, drives[i].first.data(), drives[i].first.size());
            std::memcpy(records[i].devicePath, drives[i].second.data(), drives[i].second.size());
        }
        SetDriveMap(state, records.data(),
                    static_cast<int32_t>(records.size() * sizeof(wire::DriveMapRecord)));
    }

    // Facts of a request on name (no trailing "\") by the fake's current process.
    RequestFacts Facts(uint8_t major, uint32_t parameter, const std::string& name) {
        // A deque keeps its elements in place as it grows. A vector would move short strings and
        // leave earlier facts pointing at freed memory.
        names_.push_back(name);
        RequestFacts f{};
        f.majorFunction = major;
        f.parameter = parameter;
        f.name = names_.back().data();
        f.nameLength = static_cast<int32_t>(name.size());
        f.fileObjectValid = true;
        f.processId = fake.currentPid;
        f.volumeContext = fake.lowerVolume;
        return f;
    }
    RequestFacts Write(const std::string& name) { return Facts(IRP_MJ_WRITE, 0, name); }
    RequestFacts Rename(const std::string& name, const std::u16string& target) {
        RequestFacts f = Facts(IRP_MJ_SET_INFORMATION, 10, name);
        targets_.push_back(target);
        f.renamePresent = true;
        f.renameTarget = targets_.back().data();
        // Counted in 16-bit units, embedded zeros included.
        f.renameTargetLength = static_cast<int32_t>(target.size());
        return f;
    }
    // Runs the whole check, so asking may also apply a pending rule set or leave a record.
    bool Refused(const RequestFacts& f) { return PreOperation(state, f) == kPreOpComplete; }

    std::string Drain() {
        std::vector<char> out(wire::kRecordReplyBytes);
        uint32_t returned = 0;
        EXPECT_EQ(DrainRecords(state, out.data(), static_cast<uint32_t>(out.size()), &returned),
                  0u);
        // Sized by the returned count, not by a terminating zero.
        return std::string(out.data(), returned);
    }

    CoreOptions options{};  // set before SetUp (a fixture's constructor)
    FakeServices fake;
    DriverState state{};

  private:
    int lowerVolume_ = 0;            // its address stands for the volume below the filter
    std::deque<std::string> names_;  // stable addresses for the facts
    std::deque<std::u16string> targets_;
};

}  // namespace kyt::core::test
