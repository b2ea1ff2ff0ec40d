// The seam's services area on the real host machine: handles, the A forms' conversion,
// the status of a refused control, failure actions in the registry and the dispatcher of
// a program started by hand.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"
#include "tools/kythost/tests/host_machine_fixture.h"

namespace kyt {
namespace {

using ServicesArea = testing::HostMachineTest;

// Calls the services area directly, below the helpers, on a real host machine. Some tests look at
// returned codes and handles. Others change a service through the area and read the stored bytes
// back with ServiceValue, which opens the machine's registry file itself and so doesn't depend on
// the code under test. The last test starts the service program without the manager. The key names
// the service that the fixture registers, so a test must register it before reading a value.
constexpr char kKey[] = "SYSTEM\\CurrentControlSet\\Services\\KytTestSvc";

// Returns the raw bytes of one value of the test service, or no bytes if the key or the value
// can't be read.
hostreg::Bytes ServiceValue(const std::string& root, std::u16string_view name) {
    hostreg::Registry registry(hostreg::Registry::FileUnderRoot(root));
    hostreg::Key key;
    hostreg::Bytes data(4096);
    // Holds the room in the buffer before the query and the value's real length after it.
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    // Widens the key character by character, which is enough for plain ASCII. The -1 leaves out
    // the closing zero that sizeof counts.
    std::u16string path(kKey, kKey + sizeof kKey - 1);
    if (registry.OpenKey(hostreg::RootKey(hostreg::Hive::LocalMachine, false), path,
                         hostreg::kKeyRead, key) != hostreg::kOk ||
        registry.QueryValue(key, name, nullptr, data.data(), &size) != hostreg::kOk) {
        return {};
    }
    // Cuts off the unused rest of the 4096 bytes, which would otherwise spoil an exact comparison.
    data.resize(size);
    return data;
}

TEST_F(ServicesArea, HandlesAreCheckedAndClosedOnce) {
    os::ScHandle manager = os::kNoScHandle;
    // The database name is accepted in lower case too.
    ASSERT_EQ(os::Services().OpenManager(u"servicesactive", os::kScManagerAllAccess, manager), 0u);
    os::ScHandle service = os::kNoScHandle;
    EXPECT_EQ(os::Services().Open(manager, u"KytNoSuch", os::kServiceAllAccess, service),
              os::kErrorServiceDoesNotExist);
    // A failed open leaves "no handle" in the output.
    EXPECT_EQ(service, os::kNoScHandle);
    EXPECT_EQ(os::Services().Close(manager), 0u);
    EXPECT_EQ(os::Services().Close(manager), os::kErrorInvalidHandle);
    // The variable still holds the closed number, so this shows that a stale manager handle is
    // refused before the service name matters.
    EXPECT_EQ(os::Services().Open(manager, u"KytNoSuch", os::kServiceAllAccess, service),
              os::kErrorInvalidHandle);
    EXPECT_EQ(os::Services().OpenManager(u"ServicesFailed", os::kScManagerAllAccess, manager),
              os::kErrorDatabaseDoesNotExist);
}

TEST_F(ServicesArea, CreateAConvertsItsTextsFromTheAnsiCodePage) {
    os::ServiceDefinitionA d;
    d.name = "KytTestSvc";
    d.displayName = "Kyt\xA1\xA4\xB7\xC0\xB4\xDB\xB8\xC4";  // "Kyt·防篡改" in code page 936
    d.binaryPath = "\"C:\\KytTest\\TestSvc.exe\" serve KytTestSvc";
    d.dependencies = {"FltMgr"};
    Register(KYT_TEST_SERVICE, "KytTest", "TestSvc.exe", d);
    // Each pair of bytes above \x7F has become one UTF-16 character, so the stored text is Unicode
    // whatever the caller's code page was.
    EXPECT_EQ(hostreg::SzText(ServiceValue(root_, u"DisplayName")), u"Kyt·防篡改");
    EXPECT_EQ(hostreg::MultiSzItems(ServiceValue(root_, u"DependOnService")),
              std::vector<std::u16string>{u"FltMgr"});
}

TEST_F(ServicesArea, ARefusedStopReportsTheStoppedStatus) {
    RegisterTestService();
    os::ScopedScHandle manager;
    // Declared after the manager, so it is destroyed before it.
    os::ScopedScHandle service;
    ASSERT_EQ(os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out()), 0u);
    ASSERT_EQ(
        os::Services().OpenA(manager.get(), "kyttestsvc", os::kServiceAllAccess, service.out()),
        0u);
    os::ServiceStatus status;
    EXPECT_EQ(os::Services().Control(service.get(), os::kServiceControlStop, status),
              os::kErrorServiceNotActive);
    // The call failed, yet the status is filled in. The stop helper needs this to tell a stopped
    // service from other refusals.
    EXPECT_EQ(status.currentState, os::kServiceStopped);
}

TEST_F(ServicesArea, FailureActionsReachTheRegistryInWindowsLayout) {
    RegisterTestService();
    os::ScopedScHandle manager;
    os::ScopedScHandle service;
    ASSERT_EQ(os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out()), 0u);
    ASSERT_EQ(os::Services().OpenA(manager.get(), "KytTestSvc", 0xF003F, service.out()), 0u);
    os::FailureActionsChange change;
    // Three restarts with no delay. The other fields of the change keep their defaults.
    change.actions = std::vector<os::ScAction>(3, os::ScAction{os::kScActionRestart, 0});
    ASSERT_EQ(os::Services().ChangeFailureActions(service.get(), change), 0u);
    // Five 32-bit little-endian numbers come first, with the count 3 at byte 12 and 0x14, or 20,
    // at byte 16 as the place where the actions start. Three pairs of type 1 and delay 0 follow,
    // so the value has 20 + 3 * 8 = 44 bytes.
    const hostreg::Bytes expected = {0, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0,
                                     0, 0x14, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                                     0, 0,    0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ServiceValue(root_, u"FailureActions"), expected);
}

TEST_F(ServicesArea, TheDispatcherOfAProgramStartedByHandFailsAtOnce) {
    // A string of its own, because argv needs a writable pointer.
    std::string program = KYT_TEST_SERVICE;
    std::vector<char*> argv = {program.data(), const_cast<char*>("serve"),
                               const_cast<char*>("KytTestSvc"), nullptr};
    std::string rootVariable = "KYT_HOST_ROOT=" + root_;
    // The child gets this one variable and nothing of the test's environment. It leads the program
    // to the machine under test.
    std::vector<char*> env = {rootVariable.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
    int status = 0;
    // The program must have ended before its traces are read below.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // 1063 is the Windows code for a program that calls the dispatcher without having been started
    // by the service manager.
    EXPECT_EQ(WideTexts(), std::vector<std::string>{"test service dispatcher 1063"});
}

}  // namespace
}  // namespace kyt
