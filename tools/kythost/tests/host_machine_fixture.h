// A fresh host machine in a temporary folder, made current for the test, with the test
// service program (and others) registered through the seam's services area.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/debug/debug_channel.h"
#include "platform/host/machine/machine.h"
#include "platform/host/scm/machine_power.h"
#include "platform/services.h"
#include "tools/kythost/tests/remove_tree.h"

namespace kyt::testing {

// Gives each test a new machine folder and makes it the current machine of the process, so that
// calls through os::Services() act on that folder. A test registers a program, which is copied
// under drives/C and entered as a service, then polls its state and reads what it wrote to the
// debug channel. TearDown must end the services first, then deselect the machine, then delete the
// folder they ran from.
class HostMachineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/kytscXXXXXX";
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and root_
        // can only be taken from it afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        ASSERT_EQ(os::host::CreateMachine(root_, {}), os::kErrorSuccess);
        os::host::UseMachineRoot(root_);
    }
    void TearDown() override {
        // Ends every service of the machine, also those a failed test left running.
        hostscm::ShutdownMachine(root_, 5000);
        os::host::UseMachineRoot("");
        RemoveTree(root_);
    }

    // Copies a host program onto the machine and registers it through the seam.
    void Register(const std::string& hostProgram, const std::string& windowsFolder,
                  const std::string& file, os::ServiceDefinitionA definition) {
        std::string folder = root_ + "/drives/C/" + windowsFolder;
        std::filesystem::create_directories(folder);
        // copy_file throws if the target exists, so one test can place a given folder and file
        // name only once.
        std::filesystem::copy_file(hostProgram, folder + "/" + file);
        os::ScopedScHandle manager;
        os::ScopedScHandle service;
        // A failed ASSERT leaves this helper but not the test that called it, so the test body
        // still goes on.
        ASSERT_EQ(os::Services().OpenManagerA("", os::kScManagerAllAccess, manager.out()), 0u);
        ASSERT_EQ(os::Services().CreateA(manager.get(), definition, service.out()), 0u);
    }

    void RegisterTestService() {
        os::ServiceDefinitionA d;
        d.name = "KytTestSvc";
        // Has to agree with the folder and file passed below: drives/C/KytTest/TestSvc.exe is
        // C:\KytTest\TestSvc.exe.
        d.binaryPath = "\"C:\\KytTest\\TestSvc.exe\" serve KytTestSvc";
        Register(KYT_TEST_SERVICE, "KytTest", "TestSvc.exe", d);
    }

    // Gives 0 when the service cannot be opened or queried; Windows' own states begin at 1.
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

    // Polls 100 times, 50 ms apart, so about five seconds. A state of 0 ends the wait too, so a
    // service that is gone counts as stopped.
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

    // Compares whole texts, not parts of them, and sees wide records only.
    bool Traced(const std::string& text) {
        std::vector<std::string> texts = WideTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::string root_;
};

}  // namespace kyt::testing
