// The service control helpers over the real host machine: its manager, supervisor and a
// real service program, with the helpers' traces read back from the debugger channel.
#include <gtest/gtest.h>

#include "common/service_control.h"
#include "tools/kythost/tests/host_machine_fixture.h"

namespace kyt {
namespace {

using ServiceControlTest = testing::HostMachineTest;

// Calls the exists, start, stop and delete helpers against a real service on a host machine and
// checks their results, the service's state and the texts they trace. Most tests first register
// the test service through the fixture and then go through its life in order. The helpers return a
// plain bool, so the reason for a failed start is visible in the traces alone. Stop and delete
// don't wait for the service to end, which is why the tests wait themselves before looking at what
// is left.
TEST_F(ServiceControlTest, MissingServiceFailsEveryOperation) {
    EXPECT_FALSE(ServiceExists("KytNoSuch"));
    EXPECT_FALSE(StopServiceByName("KytNoSuch"));
    EXPECT_FALSE(DeleteServiceByName("KytNoSuch"));
    EXPECT_FALSE(StartServiceByName("KytNoSuch"));
    // Four calls failed but there is one text, from the start. The other three helpers trace
    // nothing.
    EXPECT_EQ(WideTexts(), std::vector<std::string>{"OpenService  false 1060"});
}

TEST_F(ServiceControlTest, ExistsWhateverTheStateAndTheLetterCase) {
    RegisterTestService();
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
    EXPECT_TRUE(ServiceExists("KYTTESTSVC"));
    // Started under a lower-case name and looked up below under the registered one, so both must
    // lead to the same service.
    ASSERT_TRUE(StartServiceByName("kyttestsvc"));
    EXPECT_EQ(State("KytTestSvc"), os::kServiceRunning);
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
}

TEST_F(ServiceControlTest, StartTracesSuccessThenAlreadyRunning) {
    RegisterTestService();
    EXPECT_TRUE(StartServiceByName("KytTestSvc"));
    // A service that already runs makes the start return false, so false doesn't mean that the
    // service is down.
    EXPECT_FALSE(StartServiceByName("KytTestSvc"));
    std::vector<std::string> texts = WideTexts();
    // The service's own trace comes between the helper's two.
    texts.erase(std::remove(texts.begin(), texts.end(), "test service KytTestSvc running"),
                texts.end());
    // What remains is one text for each of the two calls, in call order.
    EXPECT_EQ(texts,
              (std::vector<std::string>{u8"服务启动成功", u8"OpenService  false 服务已开启"}));
}

TEST_F(ServiceControlTest, StartTracesTheCodeOfAProgramThatIsMissing) {
    os::ServiceDefinitionA d;
    d.name = "KytTestSvc";
    // Names Missing.exe, while the file given to Register is TestSvc.exe. The service is
    // registered properly and fails at the start, with 2, the Windows code for a file not found.
    d.binaryPath = "\"C:\\KytTest\\Missing.exe\" serve KytTestSvc";
    Register(KYT_TEST_SERVICE, "KytTest", "TestSvc.exe", d);
    EXPECT_FALSE(StartServiceByName("KytTestSvc"));
    EXPECT_EQ(WideTexts(), std::vector<std::string>{u8"OpenService  false 加载失败 错误码 2"});
}

#ifdef KYT_TEST_DRIVER
TEST_F(ServiceControlTest, StartTracesADriverThatFailsToLoad) {
    os::ServiceDefinitionA d;
    d.name = "KytFail";
    d.serviceType = os::kServiceKernelDriver;
    d.errorControl = os::kServiceErrorIgnore;
    d.binaryPath = "C:\\Windows\\System32\\drivers\\KytFail.sys";
    Register(KYT_TEST_DRIVER, "Windows/System32/drivers", "KytFail.sys", d);
    EXPECT_FALSE(StartServiceByName("KytFail"));
    // A driver that fails to load has a text of its own without a code, unlike the missing program
    // above.
    EXPECT_EQ(WideTexts(), std::vector<std::string>{u8"OpenService  false 驱动内核加载失败"});
}
#endif

TEST_F(ServiceControlTest, StopIsTrueForAStoppedServiceAndDoesNotWait) {
    RegisterTestService();
    // The manager refuses to stop a service that isn't running, and the helper counts that as
    // success because the service is stopped.
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));  // never started
    ASSERT_TRUE(StartServiceByName("KytTestSvc"));
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));
    // The stop above returns once the request is accepted. Without this wait the next stop could
    // meet a service that is still ending.
    EXPECT_TRUE(WaitUntilStopped("KytTestSvc"));
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
}

TEST_F(ServiceControlTest, DeleteStopsARunningServiceFirst) {
    RegisterTestService();
    ASSERT_TRUE(StartServiceByName("KytTestSvc"));
    EXPECT_TRUE(DeleteServiceByName("KytTestSvc"));
    // Control 1 is the stop request, traced by the service itself, which proves that it was asked
    // to stop and not just removed.
    EXPECT_TRUE(Traced("test service KytTestSvc control 1"));
    // Must come before the exists check, since Windows keeps a deleted service registered until it
    // has stopped.
    EXPECT_TRUE(WaitUntilStopped("KytTestSvc"));
    EXPECT_FALSE(ServiceExists("KytTestSvc"));
    EXPECT_FALSE(DeleteServiceByName("KytTestSvc"));
}

TEST_F(ServiceControlTest, DeleteOfAStoppedServiceRemovesIt) {
    RegisterTestService();
    EXPECT_TRUE(DeleteServiceByName("KytTestSvc"));
    EXPECT_FALSE(ServiceExists("KytTestSvc"));
}

}  // namespace
}  // namespace kyt
