// DriverEntry, FilterUnload, InstanceSetup, the registration record and the
// process-name offset.
#include <ostream>
#include <string>
#include <vector>

#include "driver/kernel/tests/layer_fixture.h"

namespace kyt::kernel::test {
namespace {

using LoadTest = LayerTest;

TEST_F(LoadTest, RegistrationRecordListsTheSixOperationsInOrder) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    const FLT_REGISTRATION* reg = Fake().registration;
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->Size, sizeof(FLT_REGISTRATION));
    EXPECT_EQ(reg->Version, 0x0202);
    EXPECT_EQ(reg->Flags, 0u);
    EXPECT_EQ(reg->ContextRegistration, nullptr);
    EXPECT_EQ(reg->FilterUnloadCallback, &FilterUnload);
    EXPECT_EQ(reg->InstanceSetupCallback, &InstanceSetup);
    EXPECT_EQ(reg->InstanceQueryTeardownCallback, nullptr);
    EXPECT_EQ(reg->InstanceTeardownStartCallback, nullptr);
    EXPECT_EQ(reg->InstanceTeardownCompleteCallback, nullptr);
    EXPECT_EQ(reg->GenerateFileNameCallback, nullptr);
    EXPECT_EQ(reg->NormalizeNameComponentCallback, nullptr);
    EXPECT_EQ(reg->NormalizeContextCleanupCallback, nullptr);
    EXPECT_EQ(reg->TransactionNotificationCallback, nullptr);
    EXPECT_EQ(reg->NormalizeNameComponentExCallback, nullptr);
    // Reads and writes skip paging I/O; mapped views are judged at their section.
    const std::pair<UCHAR, ULONG> order[] = {{0, 0},
                                             {4, FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO},
                                             {6, 0},
                                             {21, 0},
                                             {3, FLTFL_OPERATION_REGISTRATION_SKIP_PAGING_IO},
                                             {IRP_MJ_ACQUIRE_FOR_SECTION_SYNCHRONIZATION, 0}};
    const FLT_OPERATION_REGISTRATION* op = reg->OperationRegistration;
    for (const auto& [major, flags] : order) {
        EXPECT_EQ(op->MajorFunction, major);
        EXPECT_EQ(op->Flags, flags);
        EXPECT_EQ(op->PreOperation, &PreOperationCallback);
        EXPECT_EQ(op->PostOperation, &PostOperationCallback);
        ++op;
    }
    EXPECT_EQ(op->MajorFunction, IRP_MJ_OPERATION_END);
    EXPECT_EQ(op->PreOperation, nullptr);
    EXPECT_EQ(op->PostOperation, nullptr);
}

TEST_F(LoadTest, LoadStartsFilteringOpensThePortAndRegistersTheLaunchGuard) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    FakeKernel& k = Fake();
    EXPECT_TRUE(k.filtering);
    EXPECT_TRUE(k.portOpen);
    EXPECT_EQ(k.portName, u"\\Kyt_New_FilterPort");
    // 0x240 is OBJ_KERNEL_HANDLE (0x200) together with OBJ_CASE_INSENSITIVE (0x40).
    EXPECT_EQ(k.portAttributes.Attributes, 0x240u);
    EXPECT_EQ(k.portAttributes.Length, sizeof(OBJECT_ATTRIBUTES));
    EXPECT_NE(k.portDescriptor, nullptr);
    EXPECT_EQ(k.descriptorsLive, 0);  // freed right after the port was made
    // With one connection allowed, a second client can get in only after the first has gone and
    // its port has been closed.
    EXPECT_EQ(k.maxConnections, 1);
    EXPECT_EQ(k.notify, &ProcessNotify);
    EXPECT_EQ(Layer().processNameOffset, 0x174);
    const std::vector<std::string> order = {"FltRegisterFilter",
                                            "FltStartFiltering",
                                            "FltBuildDefaultSecurityDescriptor",
                                            "FltCreateCommunicationPort",
                                            "FltFreeSecurityDescriptor",
                                            "PsSetCreateProcessNotifyRoutine"};
    std::vector<std::string> seen;
    // Lock initialisation is left out of the comparison, so neither the number of locks nor their
    // place in the sequence is fixed here. The other calls must match exactly, with registration
    // first because the later filter calls need the filter.
    for (const std::string& c : k.calls) {
        if (c != "ExInitializeResourceLite")
            seen.push_back(c);
    }
    EXPECT_EQ(seen, order);
}

// One status serves twice: the double returns it from the routine, and the load must hand back the
// same value.
struct StepFault {
    const char* routine;
    NTSTATUS status;
};

// GoogleTest finds this by argument-dependent lookup. Otherwise it would dump the raw bytes of the
// struct, including a pointer that can change from run to run.
void PrintTo(const StepFault& step, std::ostream* out) {
    *out << step.routine;
}

class LoadFaultTest : public LayerTest, public ::testing::WithParamInterface<StepFault> {};

// Each failing step ends the load with its own status and leaves nothing behind
// (the fixture's TearDown checks the double is clean).
TEST_P(LoadFaultTest, FailedStepReturnsItsStatusAndUndoesEverything) {
    // The key must match the routine's name exactly. With a misspelled name nothing fails, the
    // load succeeds and the next check reports it.
    Fake().failures[GetParam().routine] = GetParam().status;
    EXPECT_EQ(Load(), GetParam().status);
    EXPECT_FALSE(Fake().filterRegistered);
    EXPECT_FALSE(Fake().portOpen);
    // The globals must go back to null as well, or later code could take a handle that is already
    // closed for a live one.
    EXPECT_EQ(Layer().filter, nullptr);
    EXPECT_EQ(Layer().serverPort, nullptr);
}

// The steps stand in load order. FltFreeSecurityDescriptor has no row because it returns nothing
// and so cannot fail.
INSTANTIATE_TEST_SUITE_P(
    Steps, LoadFaultTest,
    ::testing::Values(StepFault{"ExInitializeResourceLite", STATUS_INSUFFICIENT_RESOURCES},
                      StepFault{"FltRegisterFilter", NtStatus(0xC01C0011u)},
                      StepFault{"FltStartFiltering", STATUS_INVALID_PARAMETER},
                      StepFault{"FltBuildDefaultSecurityDescriptor", STATUS_INSUFFICIENT_RESOURCES},
                      StepFault{"FltCreateCommunicationPort", NtStatus(0xC0000035u)},
                      StepFault{"PsSetCreateProcessNotifyRoutine", STATUS_INVALID_PARAMETER}),
    // Named by the failing routine, not by the bytes of a pointer.
    [](const ::testing::TestParamInfo<StepFault>& step) {
        // GoogleTest allows only letters, digits and underscores here and wants each name once, so
        // a routine can have just one row.
        return std::string(step.param.routine);
    });

// Step 1 makes several tables; running out at any one of them fails cleanly.
TEST_F(LoadTest, AllocationFailureAtEveryTableFailsCleanly) {
    long made = 0;
    // Each round grants one more allocation than the last: 0 fails the first, 1 the second, and so
    // on. The first successful round gives the number a load needs.
    for (long allowed = 0;; ++allowed) {
        // GoogleTest calls SetUp only once per test, so each round resets the double and repeats
        // the setup by hand. Otherwise leftovers of one round would reach the next.
        ResetFake();
        SetUp();
        Fake().allocationsLeft = allowed;
        NTSTATUS status = Load();
        if (status == STATUS_SUCCESS) {
            made = allowed;
            break;
        }
        EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES) << allowed;
        EXPECT_TRUE(Fake().Clean()) << allowed;
        // Ends the loop if the load never succeeds.
        ASSERT_LT(allowed, 100);
    }
    // Proves that at least one round failed. If the load never drew on the allowance, it would
    // succeed at 0 and the checks above would not run.
    EXPECT_GT(made, 0);
}

TEST_F(LoadTest, UnloadRemovesTheGuardThenThePortThenTheFilterThenTheTables) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    Fake().calls.clear();
    Unload();
    std::vector<std::string> order;
    for (const std::string& c : Fake().calls) {
        // Folds neighbouring repeats into one, so several ExDeleteResourceLite calls in a row
        // count once. A repeat after a different call still shows up and fails the comparison.
        if (order.empty() || order.back() != c)
            order.push_back(c);
    }
    const std::vector<std::string> expected = {"PsSetCreateProcessNotifyRoutine(remove)",
                                               "FltCloseCommunicationPort", "FltUnregisterFilter",
                                               "ExDeleteResourceLite"};
    EXPECT_EQ(order, expected);
    EXPECT_TRUE(Fake().blocks.empty());
}

// The second load meets the globals the first unload left, so any state not reset there would show
// here.
TEST_F(LoadTest, DriverLoadsAgainAfterUnload) {
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    Unload();
    EXPECT_TRUE(Fake().Clean());
    ASSERT_EQ(Load(), STATUS_SUCCESS);
}

TEST_F(LoadTest, NetworkVolumesAreDeclinedEveryOtherVolumeIsAttached) {
    struct Case {
        DEVICE_TYPE device;
        FLT_FILESYSTEM_TYPE fs;
        NTSTATUS expected;
    };
    // The device type alone decides: 0x14 is declined even with file system 0, and 0x08 is
    // accepted even with 6, the value declined on a network device.
    const Case cases[] = {
        {0x14, 6, STATUS_FLT_DO_NOT_ATTACH},                             // network, LANMAN
        {0x14, 9, STATUS_FLT_DO_NOT_ATTACH},                             // network, NFS
        {0x14, 0, STATUS_FLT_DO_NOT_ATTACH}, {0x08, 2, STATUS_SUCCESS},  // disk, NTFS
        {0x08, 3, STATUS_SUCCESS},                                       // disk, FAT
        {0x08, 6, STATUS_SUCCESS},  // a disk volume whatever its file system
        {0x03, 4, STATUS_SUCCESS},  // CD-ROM
        {0x35, 13, STATUS_SUCCESS},
    };
    FLT_RELATED_OBJECTS objects{};
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceSetup(&objects, 1, c.device, c.fs), c.expected)
            << c.device << " " << c.fs;
    }
}

// Clears the object first, so the name stands in one place only. Six bytes are copied without a
// terminator and without a bounds check, so offset + 6 must not exceed the object's size.
void PutName(const char* name, size_t offset) {
    std::vector<uint8_t>& object = Fake().processObject;
    std::fill(object.begin(), object.end(), 0);
    std::memcpy(&object[offset], name, 6);
}

TEST_F(LoadTest, ProbeFindsTheNameUpToTheLastOffset) {
    struct Case {
        const char* name;
        size_t offset;
        int32_t expected;
    };
    // 0 means not found, so a name at offset 0 cannot be reported. The last offset tried is
    // 0x2FFF, although the name then runs on past 0x3000. "Systex" shows that the sixth letter is
    // compared, and "SYSTEM" that case is not ignored throughout.
    const Case cases[] = {
        {"System", 0x174, 0x174}, {"system", 0x2E0, 0x2E0}, {"System", 0x2FFF, 0x2FFF},
        {"System", 0x3000, 0},    {"System", 0, 0},         {"SYSTEM", 0x174, 0},
        {"Systex", 0x174, 0},
    };
    for (const Case& c : cases) {
        PutName(c.name, c.offset);
        EXPECT_EQ(ProbeProcessNameOffset(), c.expected) << c.name << " at " << c.offset;
    }
}

TEST_F(LoadTest, ProbeStopsAtAPageThatIsNotMapped) {
    PutName("System", 0x2000);
    uintptr_t base = reinterpret_cast<uintptr_t>(Fake().processObject.data());
    // Rounding down gives the start of the page that holds base + 0x1800. It begins before the
    // name at 0x2000, so an upward scan meets the hole first and must give up with 0.
    Fake().invalidPages.insert((base + 0x1800) & ~uintptr_t{0xFFF});
    EXPECT_EQ(ProbeProcessNameOffset(), 0);
    Fake().invalidPages.clear();
    EXPECT_EQ(ProbeProcessNameOffset(), 0x2000);
}

// The process object's layout is per width: the layer is built for this one.
constexpr bool kWide = sizeof(void*) == 8;
constexpr ULONG kTableBuild = kWide ? 3790 : 2600;
constexpr int32_t kTableOffset = kWide ? 0x268 : 0x174;

TEST_F(LoadTest, BuildTableGivesTheOffsetOfKnownBuildsOnly) {
    const std::pair<ULONG, int32_t> x86[] = {{2195, 0x1FC}, {2600, 0x174}, {3790, 0x164},
                                             {7600, 0},     {7601, 0},     {9600, 0}};
    const std::pair<ULONG, int32_t> x64[] = {{2195, 0}, {2600, 0}, {3790, 0x268},
                                             {7600, 0}, {7601, 0}, {9600, 0}};
    for (const auto& [build, offset] : kWide ? x64 : x86) {
        Fake().build = build;
        EXPECT_EQ(ProcessNameOffsetByBuild(), offset) << build;
    }
}

TEST_F(LoadTest, NoNameFoundOnBuild7601FailsTheLoad) {
    PutName("Nobody", 0x174);
    Fake().build = 7601;
    EXPECT_EQ(Load(), STATUS_NOT_SUPPORTED);
    // rfind with position 0 is a prefix test: it gives 0 for a name starting with "Flt" and npos
    // for others. The offset must therefore be settled before the filter is registered.
    for (const std::string& call : Fake().calls)
        EXPECT_EQ(call.rfind("Flt", 0), std::string::npos) << call;  // nothing registered
}

TEST_F(LoadTest, NoNameFoundOnATableBuildLoadsWithTheTableOffset) {
    PutName("System", 0x3000);
    Fake().build = kTableBuild;
    ASSERT_EQ(Load(), STATUS_SUCCESS);
    EXPECT_EQ(Layer().processNameOffset, kTableOffset);
}

}  // namespace
}  // namespace kyt::kernel::test
