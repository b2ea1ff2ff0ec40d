// The service host over a scripted service manager, a fake port and a fake clock, on a
// real host machine's files and registry.
#include "service/service_host.h"

#include <gtest/gtest.h>

#include <thread>

#include "common/config/install_record.h"
#include "common/driver_service.h"
#include "common/text.h"
#include "platform/registry.h"
#include "platform/tests/temp_machine.h"
#include "service/app_service.h"
#include "service/service_context.h"
#include "service/tests/recording_debugger.h"
#include "service/tests/service_fakes.h"

namespace kyt {
namespace {

// Drives the service's start, control, registration and failure paths against fakes and checks
// what they leave behind: sleeps, service-manager calls, messages sent to the driver, events and
// trace lines. The fixture installs each fake through a ScopedArea, so the code under test reaches
// it without being handed it. Both the tests and the control handler work on one shared
// ServiceContext, whose running flag and driver link show the outcome. Tests that call ServiceMain
// successfully also get worker threads, which have to be stopped through the handler and joined
// before the fixture goes away.
class ServiceHostTest : public testing::Test {
  protected:
    // The fake port takes its time from the fake sleeper, so a sent message is stamped with the
    // total slept so far. ControlHandler receives only a control code, so the context must be made
    // current before any test calls it.
    void SetUp() override {
        ASSERT_EQ(machine_.created(), os::kErrorSuccess);
        services_.existing = {"KytGuard"};
        ports_.clock = &sleeper_;
        SetCurrentContext(&context_);
        context_.running = true;
    }
    // The context is a member of the fixture, so the global pointer to it is cleared before the
    // member is destroyed.
    void TearDown() override { SetCurrentContext(nullptr); }
    void PutMarker(const std::string& value) {
        machine_.Put("drives/C/Windows/KytGuard.db", "[kyt]\r\nSYSOK=" + value + "\r\n");
    }
    // Matches a whole trace line, prefix such as "W:" included; part of a line is not enough.
    bool Traced(const std::string& line) {
        const std::vector<std::string> lines = debugger_.Lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // Gives the value as its numeric type, a colon and the raw bytes, so a check covers type,
    // content and stored length at once. A string keeps its closing NUL: "370020" stored as REG_SZ
    // comes back as "1:370020" plus one zero byte.
    std::string RegistryText(const std::string& key, const std::string& name) {
        os::ScopedRegKey opened;
        if (os::SystemRegistry().OpenKeyA(os::kHkeyLocalMachine, key, os::kKeyRead, opened.out()) !=
            0) {
            return "<no key>";
        }
        char data[256] = {};
        std::uint32_t size = sizeof data;
        std::uint32_t type = 0;
        if (os::SystemRegistry().QueryValueA(opened.get(), name, &type, data, &size) != 0) {
            return "<no value>";
        }
        return std::to_string(type) + ":" + std::string(data, size);
    }

    // Order matters here: each fake is declared before the ScopedArea that refers to it, so it is
    // destroyed after it. The context comes last and is therefore destroyed first, while the fakes
    // are still installed.
    os::host::TempMachine machine_;
    test::FakeSleeper sleeper_;
    os::ScopedArea<os::Sleeper> sleeperArea_{sleeper_};
    test::FakePorts ports_;
    os::ScopedArea<os::FilterPorts> portsArea_{ports_};
    test::FakeServices services_;
    os::ScopedArea<os::ServiceManager> servicesArea_{services_};
    test::LockedDebugger debugger_;
    os::ScopedArea<os::DebugOutput> debuggerArea_{debugger_};
    test::FakeEventLog events_;
    os::ScopedArea<os::EventLog> eventsArea_{events_};
    ServiceContext context_;
};

// "ID:name=value ..." of every event reported.
std::vector<std::string> EventTexts(test::FakeEventLog& log) {
    // Fields are appended with nothing between them, so an event 1003 with a single reason reads
    // "1003:reason=服务停止".
    std::vector<std::string> texts;
    for (const test::FakeEventLog::Event& e : log.Events()) {
        std::string text = std::to_string(e.id) + ":";
        for (const std::string& field : e.fields) {
            text += field;
        }
        texts.push_back(text);
    }
    return texts;
}

TEST_F(ServiceHostTest, UnconfirmedStartWaitsFiveMinutesThenStartsAndConnects) {
    PutMarker("0");
    StartProtection(context_);
    // Five sleeps of 60000 ms make the five minutes; the 2000 ms one belongs to the ordinary start
    // and also appears when the marker is healthy.
    EXPECT_EQ(sleeper_.sleeps,
              (std::vector<std::uint32_t>{60000, 60000, 60000, 60000, 60000, 2000}));
    EXPECT_TRUE(Traced("A:上次驱动执行错误 停止5分钟在启动驱动服务"));
    EXPECT_EQ(services_.calls, std::vector<std::string>{"start KytGuard"});
    EXPECT_FALSE(ReadStartMarker());  // "0" until the watcher's first pass
    EXPECT_TRUE(context_.link.Connected());
    // This start loaded the driver: drive map, then the guarded prefix.
    const std::vector<test::SentMessage> sent = ports_.Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Command(), 3);
    // 5 x 60000 + 2000 = 302000, so the first message leaves only after the last wait is over.
    EXPECT_EQ(sent[0].at, 302000u);
    EXPECT_EQ(sent[1].Command(), 1);
    EXPECT_EQ(services_.OpenHandles(), 0u);
}

TEST_F(ServiceHostTest, HealthyMarkerStartsAtOnceAndARunningDriverGetsNothing) {
    // An already running driver is not a failed start: protection carries on, but the two messages
    // a freshly loaded driver gets are left out.
    services_.startResults["KytGuard"] = os::kErrorServiceAlreadyRunning;
    StartProtection(context_);  // no KytGuard.db: counts as healthy
    EXPECT_EQ(sleeper_.sleeps, std::vector<std::uint32_t>{2000});
    EXPECT_FALSE(Traced("A:上次驱动执行错误 停止5分钟在启动驱动服务"));
    EXPECT_TRUE(Traced("W:OpenService  false 服务已开启"));
    EXPECT_TRUE(ports_.Sent().empty());
    // The service's own map is built all the same, for the log's drive-letter paths.
    EXPECT_EQ(context_.link.ToDrivePath("\\Device\\HarddiskVolume3\\a"), "D:\\a");
    // The start began as healthy, yet the marker now reads false: starting clears it. If nothing
    // confirms this start, the next one takes the five-minute wait.
    EXPECT_FALSE(ReadStartMarker());
}

TEST_F(ServiceHostTest, MissingDriverServiceIsRegisteredFirst) {
    services_.existing.clear();
    StartProtection(context_);
    ASSERT_EQ(services_.created.size(), 1u);
    const os::ServiceDefinitionA& d = services_.created[0];
    EXPECT_EQ(d.name, "KytGuard");
    EXPECT_EQ(d.displayName, "KytGuard");
    EXPECT_EQ(d.serviceType, os::kServiceKernelDriver);
    EXPECT_EQ(d.startType, os::kServiceDemandStart);
    EXPECT_EQ(d.errorControl, os::kServiceErrorIgnore);
    EXPECT_EQ(d.binaryPath, "C:\\Windows\\system32\\drivers\\KytGuard64.sys");
    EXPECT_EQ(d.loadOrderGroup, "FSFilter Activity Monitor");
    EXPECT_EQ(d.dependencies, std::vector<std::string>{"FltMgr"});
    // One 2000 ms wait more than when the driver service already exists.
    EXPECT_EQ(sleeper_.sleeps, (std::vector<std::uint32_t>{2000, 2000}));
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\KytGuard\\Instances";
    // The explicit length keeps the closing NUL, which a plain literal would lose: 2 for "1:", 17
    // for the name and 1 for the NUL make 20.
    EXPECT_EQ(RegistryText(key, "DefaultInstance"), std::string("1:KytGuard Instance\0", 20));
    EXPECT_EQ(RegistryText(key + "\\KytGuard Instance", "Altitude"), std::string("1:370020\0", 9));
    // Type 4 is REG_DWORD, so the value is four zero bytes after the two-character prefix.
    EXPECT_EQ(RegistryText(key + "\\KytGuard Instance", "Flags"), std::string("4:\0\0\0\0", 6));
    EXPECT_TRUE(Traced("W:驱动服务注册成功"));
    EXPECT_EQ(services_.OpenHandles(), 0u);
}

TEST_F(ServiceHostTest, StopClosesTheLinkStopsTheDriverAndReports) {
    context_.link.Connect();
    // An interrogation must change nothing: the flag stays set and the driver gets no control. It
    // still leaves the trace line that also ends a stop.
    ControlHandler(os::kServiceControlInterrogate);
    EXPECT_TRUE(context_.running);
    EXPECT_TRUE(services_.calls.empty());
    EXPECT_EQ(debugger_.Lines(), std::vector<std::string>{"W:停止应用服务成功"});

    ControlHandler(os::kServiceControlStop);
    EXPECT_FALSE(context_.running);
    EXPECT_FALSE(context_.link.Connected());
    EXPECT_EQ(ports_.closes, std::vector<std::uintptr_t>{7});
    // The 1 is SERVICE_CONTROL_STOP, sent on to the driver's own service.
    EXPECT_EQ(services_.calls, std::vector<std::string>{"control KytGuard 1"});
    EXPECT_EQ(services_.reportedStates.back(), os::kServiceStopped);
    // Trace lines add up over the test, so the first entry is still the interrogation's; the stop
    // added the other three.
    EXPECT_EQ(debugger_.Lines(),
              (std::vector<std::string>{"W:停止应用服务成功", "W:SERVICE_CONTROL_STOP",
                                        "W:SERVICE_CONTROL_STOP 驱动服务停止成功",
                                        "W:停止应用服务成功"}));
    EXPECT_EQ(EventTexts(events_), std::vector<std::string>{"1003:reason=服务停止"});
    EXPECT_EQ(events_.Events().at(0).level, os::EventLevel::kWarning);
}

// The link was never connected here, so the stop path must also work without one.
TEST_F(ServiceHostTest, ShutdownStopsWithItsOwnReason) {
    ControlHandler(os::kServiceControlShutdown);
    EXPECT_FALSE(context_.running);
    EXPECT_EQ(EventTexts(events_), std::vector<std::string>{"1003:reason=系统关机"});
}

TEST_F(ServiceHostTest, ServiceMainReportsRunningThenProtects) {
    sleeper_.realMs = 1;  // the workers run on their own threads
    machine_.Put("drives/C/KytSoft/config.db", "");
    context_.configPath = u"C:\\KytSoft\\config.db";
    ServiceMain({u"KytGdSvc"});
    // Fatal on failure, because the handler is called through this pointer further down.
    ASSERT_NE(services_.handler, nullptr);
    EXPECT_EQ(services_.reportedStates, std::vector<std::uint32_t>{os::kServiceRunning});
    EXPECT_TRUE(context_.link.Connected());
    EXPECT_EQ(services_.calls.front(), "start KytGuard");
    // The first pass happens on a worker thread, so it is polled for, at most 500 x 10 ms = 5
    // seconds.
    for (int i = 0; i < 500 && !Traced("W:检查到文件有变化"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(Traced("W:检查到文件有变化"));  // the watcher's first pass
    services_.handler(os::kServiceControlStop);
    // Joining also keeps the workers from outliving the context and fakes they use.
    context_.JoinWorkers();  // they see the cleared flag within one sleep
    EXPECT_EQ(services_.reportedStates.back(), os::kServiceStopped);
    EXPECT_EQ(EventTexts(events_),
              (std::vector<std::string>{"1000:version=3.0.0.0", "1003:reason=服务停止"}));
    EXPECT_EQ(events_.Events().at(0).level, os::EventLevel::kInformation);
}

// Without the driver's port nothing protects: no "started" event, only the stop's.
TEST_F(ServiceHostTest, NoStartedEventWithoutTheDriver) {
    sleeper_.realMs = 1;  // the workers run on their own threads
    // The driver service still starts; only the connection to its port fails.
    ports_.connectResult = os::kEFileNotFound;
    ServiceMain({u"KytGdSvc"});
    EXPECT_FALSE(context_.link.Connected());
    services_.handler(os::kServiceControlStop);
    context_.JoinWorkers();
    EXPECT_EQ(EventTexts(events_), std::vector<std::string>{"1003:reason=服务停止"});
}

TEST_F(ServiceHostTest, ServiceMainStartsNothingWhenItCannotReport) {
    // The first of two early exits: without a status handle, ServiceMain returns after a single
    // trace.
    services_.registerResult = os::kErrorFailedServiceControllerConnect;
    ServiceMain({u"KytGdSvc"});
    EXPECT_EQ(debugger_.Lines(), std::vector<std::string>{"W:hServiceStatusHandle false"});

    services_.registerResult = os::kErrorSuccess;
    // The second exit: the handler registers, but reporting the state fails, and the error code
    // appears in decimal in the trace.
    services_.setStatusResult = 6;
    debugger_.lines.clear();  // no other thread runs
    ServiceMain({u"KytGdSvc"});
    EXPECT_EQ(debugger_.Lines(), std::vector<std::string>{"W:SetServiceStatus false errcode = 6"});
    // The recorded calls were not cleared between the two attempts, so this covers both.
    EXPECT_TRUE(services_.calls.empty());
    EXPECT_FALSE(context_.link.Connected());
    EXPECT_TRUE(events_.Events().empty());
}

TEST_F(ServiceHostTest, RegistrationCreatesOnceWithDescriptionAndRestarts) {
    services_.existing.clear();
    const std::string description = WideToAnsi(u"Kyt·防篡改系统服务。");
    // Returns 1 both when it creates the service and, below, when it finds it already there; the
    // second call creates nothing.
    EXPECT_EQ(RegisterAppService("C:\\Kyt\\KytGdSvc.exe", "KytGdSvc", "KytGdSvc", description), 1);
    ASSERT_EQ(services_.created.size(), 1u);
    // The path is stored in quotes, so that a folder name with spaces would not split the command
    // line. The driver's path above has none.
    EXPECT_EQ(services_.created[0].binaryPath, "\"C:\\Kyt\\KytGdSvc.exe\"");
    EXPECT_EQ(services_.created[0].startType, os::kServiceAutoStart);
    EXPECT_EQ(services_.created[0].serviceType, os::kServiceWin32OwnProcess);
    EXPECT_TRUE(Traced("W:应用服务注册成功"));
    EXPECT_EQ(RegisterAppService("C:\\Kyt\\KytGdSvc.exe", "KytGdSvc", "KytGdSvc", description), 1);
    EXPECT_EQ(services_.created.size(), 1u);
    EXPECT_TRUE(Traced("W:RegisterSer 服务已经存在"));

    SetRestartOnFailure("KytGdSvc");
    ASSERT_EQ(services_.failureActions.size(), 1u);
    const os::FailureActionsChange& change = services_.failureActions[0];
    EXPECT_EQ(change.resetPeriodSeconds, 0u);
    // Checked before the list is dereferenced, since the actions are optional in the change.
    ASSERT_TRUE(change.actions.has_value());
    ASSERT_EQ(change.actions->size(), 3u);
    for (const os::ScAction& action : *change.actions) {
        EXPECT_EQ(action.type, os::kScActionRestart);
        EXPECT_EQ(action.delayMs, 0u);
    }
    EXPECT_EQ(services_.OpenHandles(), 0u);
}

// Unlike the application service, an existing driver service is not kept: it is stopped, deleted
// and created anew.
TEST_F(ServiceHostTest, RegisteringAgainReplacesTheDriverService) {
    EXPECT_TRUE(RegisterDriverService("C:\\d\\KytGuard.sys", "KytGuard", "KytGuard", "370020"));
    // DeleteServiceByName sends its own stop before the deletion.
    EXPECT_EQ(services_.calls, (std::vector<std::string>{"control KytGuard 1", "control KytGuard 1",
                                                         "delete KytGuard", "create KytGuard"}));
    EXPECT_EQ(sleeper_.sleeps, std::vector<std::uint32_t>{2000});
    EXPECT_EQ(services_.created.size(), 1u);
    EXPECT_EQ(services_.OpenHandles(), 0u);
}

TEST_F(ServiceHostTest, RefusedCreationFailsWithItsTrace) {
    // With no old service to remove, the refused creation is the only step that can leave a trace.
    // Its code, ERROR_SERVICE_MARKED_FOR_DELETE, is 1072.
    services_.existing.clear();
    services_.refuseCreate = os::kErrorServiceMarkedForDelete;
    EXPECT_FALSE(RegisterDriverService("C:\\d\\KytGuard.sys", "KytGuard", "KytGuard", "370020"));
    EXPECT_EQ(debugger_.Lines(), std::vector<std::string>{"W:CreateService false 1072"});
    // The failure path must close its handles too.
    EXPECT_EQ(services_.OpenHandles(), 0u);
}

// Needs no fixture: each pass builds a machine of its own width, and DriverFilePath, which takes
// no argument, has to find the width from it.
TEST(DriverFile, NamesTheDriverOfTheMachinesWidth) {
    for (int width : {32, 64}) {
        os::host::MachineOptions options;
        options.processorWidth = width;
        os::host::TempMachine machine(options);
        ASSERT_EQ(machine.created(), os::kErrorSuccess);
        EXPECT_EQ(DriverFilePath(), width == 64 ? u"C:\\Windows\\system32\\drivers\\KytGuard64.sys"
                                                : u"C:\\Windows\\system32\\drivers\\KytGuard.sys");
    }
}

}  // namespace
}  // namespace kyt
