// KernelServices over the double: pool, locks, clock, process queries, code
// page conversion and caller copies; the port and notify routine adapters.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/kernel/kernel_services.h"
#include "driver/kernel/process_token.h"
#include "driver/kernel/tests/layer_fixture.h"

namespace kyt::kernel::test {
namespace {

class ServicesTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(Load(), STATUS_SUCCESS);
    }
    // Bound when the fixture is constructed, before SetUp loads the driver. Services() must
    // therefore return an object that already exists then and stays the same one through the load.
    core::KernelServices& s = Services();
};

TEST_F(ServicesTest, PagedPoolOnlyWhereTheLevelAllowsIt) {
    struct Case {
        core::PoolType type;
        KIRQL irql;
        int pool;
    };
    // At level 2, DISPATCH_LEVEL, a page fault cannot be served, so a request for paged memory has
    // to be given nonpaged memory instead. Levels 0 and 1 may use the paged pool.
    const Case cases[] = {{core::PoolType::kPaged, 0, PagedPool},
                          {core::PoolType::kPaged, 1, PagedPool},
                          {core::PoolType::kPaged, 2, NonPagedPool},
                          {core::PoolType::kNonPaged, 0, NonPagedPool}};
    for (const Case& c : cases) {
        Fake().irql = c.irql;
        void* block = s.Allocate(c.type, 16, core::kStringPoolTag);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(Fake().blocks.at(block).pool, c.pool) << int{c.irql};
        EXPECT_EQ(Fake().blocks.at(block).tag, 0x48537472u);
        s.Free(block, core::kStringPoolTag);
    }
    // Back to level 0, so that the teardown does not run at the level of the last case.
    Fake().irql = 0;
}

// The thread must enter a critical region before it takes one of these locks. Otherwise a normal
// kernel APC could suspend it while it holds the lock and leave every waiter stuck. The count is 1
// while a lock is held and 0 again after release.
TEST_F(ServicesTest, LocksAreHeldInsideACriticalRegion) {
    EXPECT_FALSE(s.HeldByCurrentThread(core::LockId::kTables));
    ASSERT_TRUE(s.TryAcquireShared(core::LockId::kTables));
    EXPECT_EQ(Fake().criticalRegion, 1);
    EXPECT_TRUE(s.HeldByCurrentThread(core::LockId::kTables));
    EXPECT_FALSE(s.HeldByCurrentThread(core::LockId::kQueue));
    s.ReleaseShared(core::LockId::kTables);
    EXPECT_EQ(Fake().criticalRegion, 0);
    s.AcquireExclusive(core::LockId::kPending);
    EXPECT_TRUE(s.HeldByCurrentThread(core::LockId::kPending));
    EXPECT_EQ(Fake().criticalRegion, 1);
    s.ReleaseExclusive(core::LockId::kPending);
    EXPECT_FALSE(s.HeldByCurrentThread(core::LockId::kPending));
    // The region is entered before the try, so a failed try has to undo that itself; the caller
    // has no lock to release.
    Fake().failSharedTry = true;
    EXPECT_FALSE(s.TryAcquireShared(core::LockId::kTables));
    EXPECT_EQ(Fake().criticalRegion, 0);  // a failed try leaves the region too
}

TEST_F(ServicesTest, LocalTimeIsTheSharedPagesTimeMovedByTheBias) {
    // System time counts units of 100 nanoseconds, ten million to a second.
    const int64_t second = 10000000;
    // 13:45:07 UTC on some day; local time 8 hours ahead.
    Fake().SetSystemTime((int64_t{152000} * 86400 + 13 * 3600 + 45 * 60 + 7) * second + 1234);
    // The bias is subtracted: 13:45:07 minus -8 hours gives 21:45:07. The extra 1234 units are
    // less than a second and drop out.
    Fake().timeZoneBias = -8 * 3600 * second;
    core::TimeOfDay t = s.LocalTime();
    EXPECT_EQ(t.hour, 21);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 7);
}

// The page caught while the kernel moves it from (4, 0xFFFFFFF0) to (5, 0x10):
// High2Time already written, LowPart and High1Time not yet. The read must wait
// for the whole new value, not return a mix.
TEST_F(ServicesTest, SystemTimeCaughtMidUpdateIsReadAgain) {
    // The system time starts 0x14 bytes into the shared page, with LowPart at +0, High1Time at +4
    // and High2Time at +8.
    uint8_t* field = Fake().sharedUserData + 0x14;
    // The kernel's stores, as another processor makes them.
    auto put = [](uint8_t* at, uint32_t value) {
        __atomic_store_n(reinterpret_cast<uint32_t*>(at), value, __ATOMIC_RELEASE);
    };
    // This leaves High1Time at 4 and High2Time at 5. A reader can notice the update only by
    // comparing the two and must try again while they differ.
    put(field, 0xFFFFFFF0u);
    put(field + 4, 4);
    put(field + 8, 5);
    std::thread kernel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        put(field, 0x10);
        // High1Time is written last because it makes the two halves equal and so ends the wait.
        // LowPart must already be in place by then, or the reader would accept 5 with the old low
        // half.
        put(field + 4, 5);
    });
    LARGE_INTEGER time{};
    QuerySystemTime(&time);
    kernel.join();
    EXPECT_EQ(time.QuadPart, int64_t{5} << 32 | 0x10);
}

TEST_F(ServicesTest, ProcessNameFieldIsAtTheProbedOffset) {
    Process(1234, "w3wp.exe", u"x");
    EXPECT_EQ(s.CurrentProcessId(), 1234u);
    EXPECT_STREQ(s.CurrentProcessNameField(), "w3wp.exe");
    // Emptying the object stands for a process whose name field cannot be reached, which must give
    // null. The copy is put back so that later steps find the object whole.
    std::vector<uint8_t> object = Fake().processObject;
    Fake().processObject.clear();
    EXPECT_EQ(s.CurrentProcessNameField(), nullptr);
    Fake().processObject = object;
}

TEST_F(ServicesTest, ImagePathIsQueriedThroughAKernelHandleAndReleased) {
    const std::u16string image = u"\\Device\\HarddiskVolume2\\app\\\u4e2d.exe";
    Fake().imagePaths[77] = image;
    core::WideText path{};
    ASSERT_TRUE(s.GetProcessImagePath(77, &path));
    EXPECT_EQ(std::u16string(path.units, path.length), image);
    EXPECT_EQ(Fake().blocks.at(const_cast<char16_t*>(path.units)).tag, 0x46585344u);
    ASSERT_EQ(Fake().opened.size(), 1u);
    EXPECT_EQ(Fake().opened[0].access, PROCESS_QUERY_INFORMATION);
    EXPECT_EQ(Fake().opened[0].attributes, OBJ_KERNEL_HANDLE);
    EXPECT_TRUE(Fake().handles.empty());
    s.ReleaseProcessImagePath(&path);
    EXPECT_EQ(path.units, nullptr);

    EXPECT_FALSE(s.GetProcessImagePath(78, &path));  // no such process
    Fake().imagePaths[79] = image;
    Fake().failures["ZwQueryInformationProcess"] = STATUS_ACCESS_DENIED;
    EXPECT_FALSE(s.GetProcessImagePath(79, &path));
    EXPECT_TRUE(Fake().handles.empty());
}

// The path is asked for once per process, only at PASSIVE_LEVEL, and forgotten
// when the process ends.
TEST_F(ServicesTest, ImagePathIsCachedPerProcessUntilItEnds) {
    const std::u16string image = u"\\Device\\HarddiskVolume2\\app\\a.exe";
    Fake().imagePaths[77] = image;
    Fake().imagePaths[78] = image;
    core::WideText path{};
    Fake().irql = APC_LEVEL;
    EXPECT_FALSE(s.GetProcessImagePath(77, &path));
    EXPECT_TRUE(Fake().opened.empty()) << "ZwOpenProcess is for PASSIVE_LEVEL";
    Fake().irql = PASSIVE_LEVEL;
    ASSERT_TRUE(s.GetProcessImagePath(77, &path));
    s.ReleaseProcessImagePath(&path);
    Fake().irql = APC_LEVEL;
    ASSERT_TRUE(s.GetProcessImagePath(77, &path));  // a copy of the cached one
    EXPECT_EQ(std::u16string(path.units, path.length), image);
    s.ReleaseProcessImagePath(&path);
    Fake().irql = PASSIVE_LEVEL;
    EXPECT_EQ(Fake().opened.size(), 1u);
    ASSERT_NE(Fake().notify, nullptr);
    Fake().imagePaths[77] = u"\\Device\\HarddiskVolume2\\temp\\a.exe";
    Fake().notify(reinterpret_cast<HANDLE>(8), reinterpret_cast<HANDLE>(77), 0);
    const size_t opened = Fake().opened.size();
    ASSERT_TRUE(s.GetProcessImagePath(77, &path));
    EXPECT_EQ(std::u16string(path.units, path.length), Fake().imagePaths[77]);
    s.ReleaseProcessImagePath(&path);
    EXPECT_EQ(Fake().opened.size(), opened + 1) << "asked again once the process ended";
}

// Administrator rights come from the process's token, asked at PASSIVE_LEVEL once
// per cached process, every reference given back.
TEST_F(ServicesTest, AdministratorRightsComeFromTheTokenOncePerProcess) {
    Fake().imagePaths[77] = u"\\Device\\HarddiskVolume2\\app\\a.exe";
    Fake().imagePaths[78] = u"\\Device\\HarddiskVolume2\\app\\a.exe";
    Fake().ordinaryAccounts.insert(78);
    core::WideText path{};
    for (uintptr_t id : {77u, 78u}) {
        ASSERT_TRUE(s.GetProcessImagePath(id, &path));  // cached now
        s.ReleaseProcessImagePath(&path);
    }
    Fake().irql = APC_LEVEL;
    EXPECT_FALSE(ProcessIsAdministrator(Layer(), 77)) << "not asked above PASSIVE_LEVEL";
    EXPECT_EQ(Fake().tokenQueries, 0);
    Fake().irql = PASSIVE_LEVEL;
    EXPECT_TRUE(ProcessIsAdministrator(Layer(), 77));
    EXPECT_FALSE(ProcessIsAdministrator(Layer(), 78));
    EXPECT_FALSE(ProcessIsAdministrator(Layer(), 79)) << "no such process";
    EXPECT_EQ(Fake().objectReferences, 0);
    const int asked = Fake().tokenQueries;
    Fake().irql = APC_LEVEL;
    EXPECT_TRUE(ProcessIsAdministrator(Layer(), 77));
    EXPECT_FALSE(ProcessIsAdministrator(Layer(), 78));
    Fake().irql = PASSIVE_LEVEL;
    EXPECT_EQ(Fake().tokenQueries, asked) << "kept with the image path";
    Fake().notify(reinterpret_cast<HANDLE>(8), reinterpret_cast<HANDLE>(78), 0);
    Fake().ordinaryAccounts.clear();  // the id now names an administrator's process
    ASSERT_TRUE(s.GetProcessImagePath(78, &path));
    s.ReleaseProcessImagePath(&path);
    EXPECT_TRUE(ProcessIsAdministrator(Layer(), 78));
}

TEST_F(ServicesTest, ConversionFillsExactlyTheCapacityAndNoMore) {
    const std::u16string text = u"a\u4e2d\u6587";  // "a" and two GBK pairs
    const std::string expected = "a\xD6\xD0\xCE\xC4";
    struct Case {
        uint32_t capacity;
        bool fits;
    };
    // The text needs 1 + 2 + 2 = 5 bytes, so 5 is the smallest capacity that fits and 4 must be
    // refused. The row with 64 states more room than the eight bytes of out, so it also depends on
    // only five being written.
    for (Case c : {Case{5, true}, Case{4, false}, Case{64, true}}) {
        std::string out(8, '#');
        uint32_t written = 99;
        EXPECT_EQ(s.WideToAnsi(core::WideText{text.data(), 3}, out.data(), c.capacity, &written),
                  c.fits)
            << c.capacity;
        if (c.fits) {
            EXPECT_EQ(written, 5u);
            EXPECT_EQ(out, expected + "###");  // no terminator written
        }
        // The temporary string must be freed when the text does not fit, too.
        EXPECT_EQ(Fake().ansiLive, 0);
    }
}

TEST_F(ServicesTest, CallerCopiesReportTheFault) {
    std::vector<uint8_t> caller(10000, 0xAB);
    std::vector<uint8_t> mine(16, 1);
    EXPECT_EQ(s.CopyFromCaller(mine.data(), caller.data(), 16), 0u);
    EXPECT_EQ(mine[0], 0xAB);
    EXPECT_EQ(s.ZeroCaller(caller.data(), caller.size()), 0u);
    EXPECT_EQ(caller, std::vector<uint8_t>(10000, 0));
    // One bad byte at offset 9000 is enough. The clearing of all 10000 bytes runs into it, and so
    // does the copy of 16 bytes from 8990, which covers offsets 8990 to 9005. Both return the
    // exception code, where 0 would mean success.
    Fake().faultingRanges.emplace_back(caller.data() + 9000, 1);
    EXPECT_EQ(s.ZeroCaller(caller.data(), caller.size()), 0xC0000005u);
    EXPECT_EQ(s.CopyToCaller(caller.data() + 8990, mine.data(), 16), 0xC0000005u);
}

TEST_F(ServicesTest, PortMessagesReachTheCoreAndFaultsEndThem) {
    Connect();
    // Eleven bytes are one short of the 12-byte header. The returned length starts at 5 to show
    // that a refused message still sets it to 0.
    uint8_t tooShort[11] = {};
    ULONG returned = 5;
    EXPECT_EQ(Fake().message(nullptr, tooShort, 11, nullptr, 0, &returned),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(returned, 0u);
    wire::ControlMessageHeader header{wire::CMD_FETCH_RECORDS, 12, 0};
    // Now the length is right but reading the header faults. The fault must come back as the
    // message's status instead of leaving the routine as an exception.
    Fake().faultingRanges.emplace_back(&header, sizeof header);
    EXPECT_EQ(Fake().message(nullptr, &header, 12, nullptr, 0, &returned), NtStatus(0xC0000005u));
    Fake().faultingRanges.clear();
    // Shows that the port still answers after the fault and that neither bad message left a
    // record.
    EXPECT_EQ(Records(), "");
}

TEST_F(ServicesTest, DisconnectClosesTheClientPortThroughTheFilter) {
    Connect();
    Fake().disconnect(nullptr);
    EXPECT_EQ(Fake().closedClientPorts, std::vector<PFLT_PORT>{kClientPort});
    // The first disconnect must also forget the port, or this one would close it twice.
    Fake().disconnect(nullptr);  // nothing left to close
    EXPECT_EQ(Fake().closedClientPorts.size(), 1u);
    Connect();  // a later client may connect again
}

class LaunchTest : public LayerTest {
  protected:
    void SetUp() override {
        LayerTest::SetUp();
        ASSERT_EQ(Load(), STATUS_SUCCESS);
        Connect();
        Process(1234, "explorer.exe", u"\\Device\\HarddiskVolume2\\Windows\\explorer.exe");
        Rules({{"\\Device\\HarddiskVolume2\\web\\", "X", "", {}}});
        // Rules take effect with an ordinary file request, so one is sent before any launch is
        // reported. Its path lies outside web\, so it leaves no record.
        Request apply(core::IRP_MJ_READ, u"\\Device\\HarddiskVolume2\\x");
        Run(apply);
    }
};

TEST_F(LaunchTest, ForbiddenProgramIsTerminatedThroughAKernelHandle) {
    Fake().imagePaths[500] = u"\\Device\\HarddiskVolume2\\web\\up\\x.exe";
    // The arguments are the creator, the new process and a flag that is 1 for a start and 0 for an
    // exit.
    Fake().notify(reinterpret_cast<HANDLE>(1234), reinterpret_cast<HANDLE>(500), 1);
    ASSERT_EQ(Fake().terminated.size(), 1u);
    EXPECT_EQ(Fake().terminated[0], std::make_pair(uintptr_t{500}, NTSTATUS{5}));
    // The new process is opened to be ended; the creator's image path for the record.
    const OpenProcessCall& open = Fake().opened.at(Fake().opened.size() - 2);
    EXPECT_EQ(open.processId, 500u);
    EXPECT_EQ(open.access, PROCESS_ALL_ACCESS);
    EXPECT_EQ(open.attributes, OBJ_KERNEL_HANDLE);
    EXPECT_TRUE(Fake().handles.empty());
    std::string records = Records();
    EXPECT_NE(records.find("|1234|explorer.exe|"), std::string::npos) << records;
    EXPECT_NE(records.find("\\Device\\HarddiskVolume2\\web\\up\\x.exe{#}"), std::string::npos);
}

TEST_F(LaunchTest, ExitsAndAllowedProgramsRunAndAMissingPathIsTraced) {
    // Process 500 has a forbidden path but is reported as exiting, so only the flag can spare it.
    // Process 501 does start, but outside web\.
    Fake().imagePaths[500] = u"\\Device\\HarddiskVolume2\\web\\up\\x.exe";
    Fake().imagePaths[501] = u"\\Device\\HarddiskVolume2\\tools\\y.exe";
    Fake().notify(reinterpret_cast<HANDLE>(1234), reinterpret_cast<HANDLE>(500), 0);
    Fake().notify(reinterpret_cast<HANDLE>(1234), reinterpret_cast<HANDLE>(501), 1);
    EXPECT_TRUE(Fake().terminated.empty());
    // Process 502 has no image path in the double. With no path to judge, it is left running and
    // only a debug line is written.
    Fake().notify(reinterpret_cast<HANDLE>(1234), reinterpret_cast<HANDLE>(502), 1);
    EXPECT_EQ(Fake().debugLines,
              std::vector<std::string>{"\xBB\xF1\xC8\xA1\xBD\xF8\xB3\xCC\xC2\xB7\xBE\xB6\xCA\xA7"
                                       "\xB0\xDC\r\n"});
    EXPECT_EQ(Records(), "");
}

}  // namespace
}  // namespace kyt::kernel::test
