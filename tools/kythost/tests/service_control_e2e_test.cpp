// The service control helpers over the real host machine: its manager, supervisor and a
// real service program, with the helpers' traces read back from the debugger channel.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "common/service_control.h"
#include "platform/host/debug_channel.h"
#include "platform/host/machine.h"
#include "platform/services.h"
#include "platform/utf8.h"

namespace kyt {
namespace {

class ServiceControlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytscXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(os::host::CreateMachine(root_, {}), os::kErrorSuccess);
        os::host::UseMachineRoot(root_);
    }
    void TearDown() override {
        StopServiceByName("KytTestSvc");
        WaitUntilStopped("KytTestSvc");
        os::host::UseMachineRoot("");
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Copies a host program onto the machine and registers it through the seam.
    void Register(const std::string& hostProgram, const std::string& windowsFolder,
                  const std::string& file, os::ServiceDefinitionA definition) {
        std::string folder = root_ + "/drives/C/" + windowsFolder;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(hostProgram, folder + "/" + file);
        os::ScopedScHandle manager;
        os::ScopedScHandle service;
        ASSERT_EQ(os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out()), 0u);
        ASSERT_EQ(os::Services().CreateA(manager.get(), definition, service.out()), 0u);
    }

    void RegisterTestService() {
        os::ServiceDefinitionA d;
        d.name = "KytTestSvc";
        d.binaryPath = "\"C:\\KytTest\\TestSvc.exe\" serve KytTestSvc";
        Register(KYT_TEST_SERVICE, "KytTest", "TestSvc.exe", d);
    }

    std::uint32_t State(const std::string& name) {
        os::ScopedScHandle manager;
        os::ScopedScHandle service;
        os::ServiceStatus status;
        os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out());
        if (os::Services().OpenA(manager.get(), name, os::kServiceQueryStatus, service.out()) !=
                0 ||
            os::Services().QueryStatus(service.get(), status) != 0) {
            return 0;
        }
        return status.currentState;
    }

    bool WaitUntilStopped(const std::string& name) {
        for (int i = 0; i < 100; ++i) {
            std::uint32_t state = State(name);
            if (state == 0 || state == os::kServiceStopped) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The wide texts of the channel, in order.
    std::vector<std::string> WideTexts() {
        std::vector<std::string> texts;
        for (const os::host::DebugRecord& r :
             os::host::ReadDebugChannel(os::host::CurrentMachine()->DebugChannelPath())) {
            if (r.wide) {
                texts.push_back(r.text);
            }
        }
        return texts;
    }

    bool Traced(const std::string& text) {
        std::vector<std::string> texts = WideTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::string root_;
};

TEST_F(ServiceControlTest, MissingServiceFailsEveryOperation) {
    EXPECT_FALSE(ServiceExists("KytNoSuch"));
    EXPECT_FALSE(StopServiceByName("KytNoSuch"));
    EXPECT_FALSE(DeleteServiceByName("KytNoSuch"));
    EXPECT_FALSE(StartServiceByName("KytNoSuch"));
    EXPECT_EQ(WideTexts(), std::vector<std::string>{"OpenService  false 1060"});
}

TEST_F(ServiceControlTest, ExistsWhateverTheStateAndTheLetterCase) {
    RegisterTestService();
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
    EXPECT_TRUE(ServiceExists("KYTTESTSVC"));
    ASSERT_TRUE(StartServiceByName("kyttestsvc"));
    EXPECT_EQ(State("KytTestSvc"), os::kServiceRunning);
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
}

TEST_F(ServiceControlTest, StartTracesSuccessThenAlreadyRunning) {
    RegisterTestService();
    EXPECT_TRUE(StartServiceByName("KytTestSvc"));
    EXPECT_FALSE(StartServiceByName("KytTestSvc"));
    std::vector<std::string> texts = WideTexts();
    // The service's own trace comes between the helper's two.
    texts.erase(std::remove(texts.begin(), texts.end(), "test service KytTestSvc running"),
                texts.end());
    EXPECT_EQ(texts,
              (std::vector<std::string>{u8"服务启动成功", u8"OpenService  false 服务已开启"}));
}

TEST_F(ServiceControlTest, StartTracesTheCodeOfAProgramThatIsMissing) {
    os::ServiceDefinitionA d;
    d.name = "KytTestSvc";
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
    EXPECT_EQ(WideTexts(), std::vector<std::string>{u8"OpenService  false 驱动内核加载失败"});
}
#endif

TEST_F(ServiceControlTest, StopIsTrueForAStoppedServiceAndDoesNotWait) {
    RegisterTestService();
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));  // never started
    ASSERT_TRUE(StartServiceByName("KytTestSvc"));
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));
    EXPECT_TRUE(WaitUntilStopped("KytTestSvc"));
    EXPECT_TRUE(StopServiceByName("KytTestSvc"));
    EXPECT_TRUE(ServiceExists("KytTestSvc"));
}

TEST_F(ServiceControlTest, DeleteStopsARunningServiceFirst) {
    RegisterTestService();
    ASSERT_TRUE(StartServiceByName("KytTestSvc"));
    EXPECT_TRUE(DeleteServiceByName("KytTestSvc"));
    EXPECT_TRUE(Traced("test service KytTestSvc control 1"));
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
