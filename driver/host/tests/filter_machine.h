// The host driver's end-to-end fixture: the real KytGuard64.sys run by the host service
// manager as the "KytGuard" kernel-driver service on a machine in a temporary folder, rules
// sent through the real port, records fetched from it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/host/tests/filter_test_support.h"
#include "platform/filter_port.h"
#include "platform/host/machine/machine.h"
#include "platform/host/registry/value_data.h"
#include "platform/host/scm/machine_power.h"
#include "platform/host/scm/manager.h"
#include "platform/host/scm/service_keys.h"

namespace kyt::hostdrv::testing {

namespace fs = std::filesystem;

// The volume is the one SetUp maps to D:, so this is the device form of the folder D("www"); the
// two must change together.
inline constexpr char kSite[] = "\\Device\\HarddiskVolume3\\www\\";
inline constexpr int kNobody = 65534;

// Polls on the calling thread, about every 20 ms for up to 15 seconds. The condition is tested
// before the clock, so it runs at least once, and one that already holds returns without a sleep.
inline bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A file that is missing or can't be opened gives an empty string, just as an empty file does; a
// test that must tell them apart has to check for existence itself.
inline std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Roots of this process's machines: their mounts go at exit even after a crash of a test.
inline std::mutex rootsLock;
// Guarded by rootsLock. Roots are added and never taken out, so the exit handler also visits
// machines already torn down, where it finds no mounts left to detach.
inline std::vector<std::string> roots;

inline void DetachAllAtExit() {
    std::lock_guard<std::mutex> guard(rootsLock);
    for (const std::string& root : roots) {
        DetachMachineMounts(root);
    }
}

// A machine with the driver running: drive D: holds \www\ (index.html, upload/ with a
// script) and \other\ (a script), the drive map sent, rules sent by the test.
class FilterMachine : public ::testing::Test {
  protected:
    void SetUp() override {
        // The static's initializer runs once per process, however many tests use the fixture. It
        // registers the handler after roots was constructed, so the handler runs before roots is
        // destroyed.
        static bool registered = (std::atexit(DetachAllAtExit), true);
        (void)registered;
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char pattern[] = "/tmp/kyt-filter-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        // mkdtemp creates the folder with mode 0700, which would stop a command run under another
        // uid before it reached any file.
        chmod(root_.c_str(), 0755);  // other users reach the drives too
        {
            std::lock_guard<std::mutex> guard(rootsLock);
            // Listed before the driver can mount anything, so a failure further down still leaves
            // the root to the exit handler.
            roots.push_back(root_);
        }
        ASSERT_EQ(os::host::CreateMachine(root_, {}), 0u);
        os::host::UseMachineRoot(root_);
        const std::string drivers = root_ + "/drives/C/Windows/System32/drivers";
        fs::create_directories(drivers);
        fs::copy_file(KYT_DRIVER_PROGRAM, drivers + "/KytGuard64.sys");
        // The site is written while no driver runs, so these writes meet no filter. The registry
        // entries must also be in place before StartService, and the port is connected only once
        // the driver has started.
        MakeSite();
        RegisterDriver();
        ASSERT_EQ(hostscm::StartService(driver_, {}), hostscm::kOk);
        ASSERT_EQ(os::Ports().Connect(wire::kPortName, 0, nullptr, 0, port_), os::kSOk);
        Send(DriveMapMessage(
            {{"C:", "\\Device\\HarddiskVolume2"}, {"D:", "\\Device\\HarddiskVolume3"}}));
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the port may never
        // have been connected.
        if (port_ != os::kNoPort) {
            os::Ports().Close(port_);
        }
        hostscm::ShutdownMachine(root_, 5000);
        // Picks up mounts that are still there after the shutdown, for example when the driver did
        // not end cleanly.
        DetachMachineMounts(root_);
        os::host::UseMachineRoot("");
        if (!AnyMachineMount(root_)) {  // never remove through a filter
            std::error_code ignored;
            fs::remove_all(root_, ignored);
        }
    }

    void MakeSite() {
        const std::string www = D("www");
        fs::create_directories(www + "/upload");
        fs::create_directories(D("other"));
        std::ofstream(www + "/index.html") << "home\n";
        std::ofstream(www + "/upload/run.sh") << "#!/bin/sh\necho ran\n";
        std::ofstream(D("other/tool.sh")) << "#!/bin/sh\necho tool\n";
        chmod((www + "/upload/run.sh").c_str(), 0755);
        chmod(D("other/tool.sh").c_str(), 0755);
        // Open to all users, so a command run as kNobody isn't stopped by the permission bits and
        // a refusal there can be put down to the rules. chmod is used because the umask limits the
        // mode given at creation.
        chmod((www + "/upload").c_str(), 0777);
        chmod(D("other").c_str(), 0777);
    }

    void RegisterDriver() {
        ASSERT_EQ(hostscm::OpenManager(root_, u"", hostscm::kManagerAllAccess, true, manager_),
                  hostscm::kOk);
        hostscm::ServiceParams params;
        params.name = u"KytGuard";
        params.serviceType = hostscm::kKernelDriver;
        // Demand start: the driver runs only when SetUp starts it.
        params.startType = hostscm::kDemandStart;
        params.imagePath = u"C:\\Windows\\System32\\drivers\\KytGuard64.sys";
        params.dependencies = {u"FltMgr"};
        ASSERT_EQ(hostscm::CreateService(manager_, params, hostscm::kServiceAllAccess, driver_),
                  hostscm::kOk);
        // The instance the driver publishes comes from here.
        hostreg::Registry registry = hostscm::OpenMachineRegistry(root_, true);
        hostreg::Key key;
        auto root = hostreg::RootKey(hostreg::Hive::LocalMachine, false);
        const std::u16string base = u"SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances";
        ASSERT_EQ(registry.CreateKey(root, base, hostreg::kKeyAllAccess, key), hostreg::kOk);
        // This value must match the name of the subkey created below, which holds that instance's
        // altitude.
        hostreg::Bytes name = hostreg::SzBytes(u"Test Instance");
        registry.SetValue(key, u"DefaultInstance", hostreg::kRegSz, name.data(),
                          static_cast<std::uint32_t>(name.size()));
        // The same key variable now refers to the instance's subkey, so Altitude lands there,
        // while DefaultInstance was set on the Instances key above it.
        ASSERT_EQ(registry.CreateKey(root, base + u"\\Test Instance", hostreg::kKeyAllAccess, key),
                  hostreg::kOk);
        hostreg::Bytes altitude = hostreg::SzBytes(u"370021");
        registry.SetValue(key, u"Altitude", hostreg::kRegSz, altitude.data(),
                          static_cast<std::uint32_t>(altitude.size()));
    }

    // The host path of a file on drive D:, with forward slashes: D("www/index.html") is the file
    // the rules know as \Device\HarddiskVolume3\www\index.html.
    std::string D(const std::string& relative) const { return root_ + "/drives/D/" + relative; }

    std::uint32_t Send(const std::vector<std::uint8_t>& message, std::string* reply = nullptr) {
        // Without a reply string the output buffer has zero length, so only messages whose answer
        // doesn't matter may leave it out.
        std::vector<std::uint8_t> out(reply != nullptr ? wire::kRecordReplyBytes : 0);
        std::uint32_t returned = 0;
        // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns
        // a value; a failed send marks the test and goes on.
        EXPECT_EQ(
            os::Ports().Send(port_, message.data(), static_cast<std::uint32_t>(message.size()),
                             out.data(), static_cast<std::uint32_t>(out.size()), returned),
            os::kSOk);
        if (reply != nullptr) {
            // Cut to the returned count, so the unused rest of the buffer doesn't reach the test.
            reply->assign(reinterpret_cast<const char*>(out.data()), returned);
        }
        return returned;
    }

    // The site protected: no create, modify, delete, rename or execute under \www\, except
    // creating and writing in \upload\.
    static RuleSpec SiteRule() {
        RuleSpec site;
        site.path = kSite;
        site.denyCreate = site.denyModify = site.denyDelete = site.denyRename = true;
        site.denyExecute = true;
        site.exceptions = {"\\upload\\"};
        site.allowCreate = site.allowModify = true;
        return site;
    }
    void ProtectSite() { Send(RuleSetMessage({SiteRule()})); }

    std::string Records() {
        std::string reply;
        Send(FetchMessage(), &reply);
        return reply;
    }

    pid_t DriverPid() {
        std::optional<FilterRecord> r = ReadFilterRecord(FilterRecordPath(root_, "KytGuard"));
        // 0 means there is no record. Check for it before passing the result to kill, where 0
        // addresses the caller's own process group.
        return r ? r->pid : 0;
    }

    std::string root_;
    hostscm::ManagerHandle manager_;
    hostscm::ServiceHandle driver_;
    os::PortHandle port_ = os::kNoPort;
};

}  // namespace kyt::hostdrv::testing
