// Load, filtering, instances, a served service and unload, for both driver
// files: what the Filter Manager and the kernel see, and what is left after.
#include <numeric>

#include "tools/kernelrun/fltmgr/ports.h"
#include "tools/kernelrun/model/threads.h"
#include "tools/kernelrun/tests/driver_fixture.h"

namespace kyt::kernelrun::testing {
namespace {

std::string Joined(const std::vector<std::string>& lines) {
    return std::accumulate(lines.begin(), lines.end(), std::string(),
                           [](std::string a, const std::string& b) { return a + b + "\n"; });
}

TEST_P(EachDriver, AttachesToLocalVolumesServesTheServiceAndUnloadsLeavingNothing) {
    auto d = OpenDriver(GetParam());
    ASSERT_TRUE(d);
    const size_t system = d->Mount({u"\\Device\\HarddiskVolume1"});
    const size_t site = d->Mount({u"\\Device\\HarddiskVolume2"});
    const size_t network = d->Mount({u"\\Device\\Mup", kNetworkFileSystem, kMup});
    ASSERT_EQ(d->Start(), 0u) << d->haltReason();
    const auto& volumes = d->machine().flt.volumes;
    EXPECT_NE(volumes[system].instance, 0u);
    EXPECT_NE(volumes[site].instance, 0u);
    EXPECT_TRUE(volumes[network].setupCalled);
    EXPECT_EQ(volumes[network].instance, 0u) << "a network volume must be refused";
    // A volume mounted while the filter runs is attached as it arrives.
    const size_t usb = d->Mount({u"\\Device\\HarddiskVolume5"});
    EXPECT_NE(d->machine().flt.volumes[usb].instance, 0u);

    ASSERT_EQ(d->Connect(), 0u);
    uint64_t second = 0;
    EXPECT_EQ(ConnectClient(d->machine(), u"\\Kyt_New_FilterPort", 3000, &second), 0xC0000246u)
        << "one client at a time";
    LoadRules(*d, {Rule("\\Device\\HarddiskVolume2\\web\\", "modify"),
                   Rule("\\Device\\Mup\\share\\", "modify")});
    d->DefineProcess(1200, "php-cgi.exe", u"\\Device\\HarddiskVolume1\\php\\php-cgi.exe");
    EXPECT_TRUE(WriteRefused(*d, "\\Device\\HarddiskVolume2\\web\\index.html", 1200));
    EXPECT_FALSE(WriteRefused(*d, "\\Device\\HarddiskVolume2\\other\\a.html", 1200));
    EXPECT_FALSE(WriteRefused(*d, "\\Device\\Mup\\share\\a.html", 1200)) << "not filtered there";
    const Reply drained = Send(*d, Message(wire::CMD_FETCH_RECORDS, nullptr, 0), 0x200000);
    const std::string records(drained.bytes.begin(), drained.bytes.end());
    EXPECT_NE(records.find("|1200|php-cgi.exe|\\Device\\HarddiskVolume1\\php\\php-cgi.exe|"),
              std::string::npos)
        << records;
    EXPECT_EQ(records.find("other"), std::string::npos);

    uint32_t status = 1;
    ASSERT_TRUE(d->Unload(&status)) << d->haltReason();
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(d->Holdings().empty()) << Joined(d->Holdings());
    EXPECT_EQ(d->machine().kernel.pool.bytes, 0u);
    EXPECT_GT(d->machine().kernel.pool.peak, 2u * 1024 * 1024);
}

TEST_P(EachDriver, UnloadsAfterTheServiceDisconnected) {
    auto d = StartDriver(GetParam());
    ASSERT_TRUE(d);
    d->Disconnect();
    EXPECT_EQ(d->Connect(), 0u) << "a new client may connect after the first left";
    d->Disconnect();
    uint32_t status = 1;
    ASSERT_TRUE(d->Unload(&status)) << d->haltReason();
    EXPECT_TRUE(d->Holdings().empty()) << Joined(d->Holdings());
}

// Where the short name is found: the probe over the System process's object,
// else the table by build number.
struct ProbeCase {
    uint32_t nameOffset;
    uint32_t build;
    uint32_t status;    // i686
    uint32_t status64;  // x86_64: its own table (3790 is its only known build)
};

class NameOffset : public ::testing::TestWithParam<std::tuple<Width, ProbeCase>> {};

TEST_P(NameOffset, IsProbedOrTakenFromTheBuildTable) {
    const auto [width, c] = GetParam();
    MachineOptions options;
    options.nameOffset = c.nameOffset;
    options.version.build = c.build;
    auto d = OpenDriver(width, options);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->Start(), width == Width::k64 ? c.status64 : c.status) << d->haltReason();
    EXPECT_FALSE(d->halted()) << d->haltReason();
    if (d->loaded()) {
        uint32_t status = 1;
        ASSERT_TRUE(d->Unload(&status)) << d->haltReason();
    }
    EXPECT_TRUE(d->Holdings().empty()) << Joined(d->Holdings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NameOffset,
    ::testing::Combine(::testing::Values(Width::k32, Width::k64),
                       ::testing::Values(ProbeCase{0x2FFF, 7601, 0, 0},
                                         ProbeCase{0x3000, 7601, 0xC00000BB, 0xC00000BB},
                                         ProbeCase{0x3000, 2600, 0, 0xC00000BB},
                                         ProbeCase{0x3000, 3790, 0, 0},
                                         ProbeCase{0x174, 19045, 0, 0})),
    [](const auto& p) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_at_%x_build_%u",
                      std::get<0>(p.param) == Width::k64 ? "x86_64" : "i686",
                      std::get<1>(p.param).nameOffset, std::get<1>(p.param).build);
        return std::string(name);
    });

TEST_P(EachDriver, DriverEntryFailedAtEachStepUndoesEveryEarlierStep) {
    auto probe = OpenDriver(GetParam());
    ASSERT_TRUE(probe);
    probe->machine().logCalls = true;
    ASSERT_EQ(probe->Start(), 0u) << probe->haltReason();
    std::map<std::string, uint64_t> seen;
    std::vector<std::pair<std::string, uint64_t>> steps;
    for (const std::string& name : probe->machine().callLog) {
        const uint64_t n = ++seen[name];
        const ImportSpec* spec = FindImport(name);
        if (spec != nullptr && spec->failure != Failure::kCannot)
            steps.emplace_back(name, n);
    }
    ASSERT_GE(steps.size(), 10u) << "locks, tables, registration, filtering, port, notify routine";
    for (const auto& [name, n] : steps) {
        SCOPED_TRACE(name + " call " + std::to_string(n));
        auto d = OpenDriver(GetParam());
        ASSERT_TRUE(d);
        d->machine().faults.failCall[name] = n;
        const uint32_t status = d->Start();
        ASSERT_FALSE(d->halted()) << d->haltReason();
        EXPECT_FALSE(d->loaded());
        EXPECT_EQ(status, 0xC000009Au);
        EXPECT_TRUE(d->Holdings().empty()) << Joined(d->Holdings());
    }
}

}  // namespace
}  // namespace kyt::kernelrun::testing
