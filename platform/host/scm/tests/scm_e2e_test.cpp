// End-to-end tests of the host machine's service control manager: real service, supervisor
// and driver processes on a machine in a temporary folder, seen from several processes.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/host/machine/machine.h"
#include "platform/host/registry/value_data.h"
#include "platform/host/scm/image_resolve.h"
#include "platform/host/scm/machine_power.h"
#include "platform/host/scm/manager.h"
#include "platform/host/scm/service_keys.h"
#include "platform/host/scm/service_record.h"
#include "platform/tests/temp_machine.h"

namespace kyt::hostscm {
namespace {

namespace fs = std::filesystem;

// Spent in full only when a wait fails; a wait that succeeds returns at the first check that
// holds.
constexpr auto kPatience = std::chrono::seconds(20);
constexpr char16_t kDriverDir[] = u"C:\\Windows\\System32\\drivers\\";

// Tests the condition before the clock, so it is tried at least once. It is called again about
// every 10 ms, so it has to be repeatable.
bool WaitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// exitCode stays -1 when the program could not be spawned or was ended by a signal.
struct HandRun {
    int exitCode = -1;
    std::string output;
};

// Gives each test its own machine in a new folder, with the test programs installed and a manager
// open with full access. Nothing carries over between tests, so they can reuse service names such
// as TestDrv.
class HostScmTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/kyt-scm-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        ASSERT_EQ(os::host::CreateMachine(root_, {}), 0u);
        Install(KYT_TEST_SERVICE, "drives/C/KytTest/TestSvc.exe");
        // The three copies hold the same binary and differ only in file name. Tests expect
        // TestDrvFail.sys to fail its load and TestDrvStubborn.sys to refuse to unload.
        for (const char* name : {"TestDrv.sys", "TestDrvFail.sys", "TestDrvStubborn.sys"}) {
            Install(KYT_TEST_DRIVER, std::string("drives/C/Windows/System32/drivers/") + name);
        }
        ASSERT_EQ(OpenManager(root_, u"", kManagerAllAccess, true, manager_), kOk);
    }

    // The machine is shut down first, so its service and driver processes are ended before the
    // folder they use is removed. The error_code form keeps a failed removal from throwing.
    void TearDown() override {
        ShutdownMachine(root_, 5000);
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // `to` is relative to the machine's root, and missing parent folders are made on the way.
    void Install(const std::string& from, const std::string& to) {
        fs::create_directories(fs::path(root_ + "/" + to).parent_path());
        fs::copy_file(from, root_ + "/" + to, fs::copy_options::overwrite_existing);
    }

    // The test service program run by hand, as another process of the machine.
    HandRun RunByHand(std::vector<std::string> args) {
        std::string program = root_ + "/drives/C/KytTest/TestSvc.exe";
        args.insert(args.begin(), program);
        std::vector<char*> argv;
        for (std::string& arg : args) {
            // Points into the strings of `args`, which must not grow or change from here until the
            // spawn.
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::string rootVar = "KYT_HOST_ROOT=" + root_;
        // The whole environment of the child: it learns which machine it belongs to but gets no
        // KYT_SCM_ variables, unlike a program launched by the supervisor.
        char* envp[] = {rootVar.data(), nullptr};
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        pid_t pid = 0;
        HandRun run;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp) == 0) {
            // The parent's copy of the write end has to go, or the read below would never see the
            // end of the output.
            close(out[1]);
            char buffer[512];
            ssize_t got;
            // Reads to the end before waiting for the child; the other way round, a child with
            // more output than the pipe holds would block for ever.
            while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
                run.output.append(buffer, static_cast<std::size_t>(got));
            }
            int status = 0;
            waitpid(pid, &status, 0);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            close(out[1]);
        }
        close(out[0]);
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }

    // Asks from a separate process, so the answer cannot come from anything this test holds in
    // memory. A running service gives "state 4", a stopped one "state 1" and a missing one "error
    // 1060".
    std::string StateSeenElsewhere(const std::string& name) {
        return RunByHand({"query", name}).output;
    }

    // The program creates its own service and then tries the dispatcher, which must fail with
    // 1063, the Windows code for a process the service manager did not start. A failed ASSERT here
    // leaves only this helper, so the calling test goes on.
    void Register(const std::string& name, std::vector<std::string> options = {}) {
        options.insert(options.begin(), {"register", name});
        const HandRun run = RunByHand(options);
        ASSERT_NE(run.output.find("create 0\n"), std::string::npos) << run.output;
        ASSERT_NE(run.output.find("dispatcher 1063\n"), std::string::npos) << run.output;
    }

    // The handle from creation is dropped; a test that needs one calls Open.
    WinError Create(const std::u16string& name, std::uint32_t type, std::u16string image,
                    std::uint32_t start = kDemandStart, std::vector<std::u16string> deps = {}) {
        ServiceParams params;
        params.name = name;
        params.serviceType = type;
        params.startType = start;
        params.imagePath = std::move(image);
        params.dependencies = std::move(deps);
        ServiceHandle ignored;
        return CreateService(manager_, params, kServiceAllAccess, ignored);
    }

    WinError CreateDriver(const std::u16string& name, const std::u16string& file,
                          std::uint32_t start = kDemandStart) {
        return Create(name, kKernelDriver, kDriverDir + file, start, {u"FltMgr"});
    }

    // A failed open is reported but does not end the test; the handle comes back as OpenService
    // left it.
    ServiceHandle Open(const std::u16string& name) {
        ServiceHandle service;
        EXPECT_EQ(OpenService(manager_, name, kServiceAllAccess, service), kOk);
        return service;
    }

    ServiceStatusProcess Status(const ServiceHandle& service) {
        ServiceStatusProcess status;
        EXPECT_EQ(QueryServiceStatusEx(service, status), kOk);
        return status;
    }

    // Each poll goes through Status, so a query that fails on the way marks the test as failed
    // even if the state is reached later.
    bool WaitState(const ServiceHandle& service, std::uint32_t state) {
        return WaitFor([&] { return Status(service).status.currentState == state; });
    }

    // Rereads the whole log at each call, so text found once stays found. To prove that something
    // happened again, a test needs more than a second search.
    std::string Events() {
        std::ifstream in(root_ + "/events.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Reads the stored value straight from the registry, past the manager's own calls. A missing
    // key or value gives empty bytes, and `type` means something only when data came back.
    hostreg::Bytes Value(const std::u16string& name, const std::u16string& value,
                         std::uint32_t& type) {
        hostreg::Registry registry = OpenRegistryAt(root_);
        hostreg::Key key;
        hostreg::Bytes data;
        if (registry.OpenKey(hostreg::RootKey(hostreg::Hive::LocalMachine, false),
                             u"SYSTEM\\CurrentControlSet\\Services\\" + name, hostreg::kKeyRead,
                             key) != hostreg::kOk) {
            return data;
        }
        std::uint32_t size = 0;
        // The first query asks only for the size, the second fills a buffer of that size.
        if (registry.QueryValue(key, value, &type, nullptr, &size) == hostreg::kOk) {
            data.resize(size);
            registry.QueryValue(key, value, &type, data.data(), &size);
        }
        return data;
    }

    // Call it before StartService: the supervisor looks the timeout up as it begins to watch a
    // run, so a later change does not touch that wait.
    void SetPipeTimeout(std::uint32_t ms) {
        hostreg::Registry registry = OpenRegistryAt(root_);
        hostreg::Key control;
        ASSERT_EQ(registry.CreateKey(hostreg::RootKey(hostreg::Hive::LocalMachine, false),
                                     u"SYSTEM\\CurrentControlSet\\Control", hostreg::kKeyAllAccess,
                                     control),
                  hostreg::kOk);
        const hostreg::Bytes timeout = hostreg::DwordBytes(ms);
        ASSERT_EQ(registry.SetValue(control, u"ServicesPipeTimeout", hostreg::kRegDword,
                                    timeout.data(), 4),
                  hostreg::kOk);
    }

    std::string root_;
    ManagerHandle manager_;
};

TEST_F(HostScmTest, HandRunRegistersWithWindowsValuesAndItsDispatcherFails) {
    Register("KytTestSvc", {"restart=0", "auto"});
    std::uint32_t type = 0;
    EXPECT_EQ(Value(u"KytTestSvc", u"Type", type), hostreg::DwordBytes(kWin32OwnProcess));
    EXPECT_EQ(Value(u"KytTestSvc", u"Start", type), hostreg::DwordBytes(kAutoStart));
    EXPECT_EQ(Value(u"KytTestSvc", u"ErrorControl", type), hostreg::DwordBytes(1));
    EXPECT_EQ(Value(u"KytTestSvc", u"ImagePath", type),
              hostreg::SzBytes(u"\"C:\\KytTest\\TestSvc.exe\" serve KytTestSvc"));
    // `type` still holds what the last Value call stored, here that of ImagePath, so this check
    // has to stay right behind it.
    EXPECT_EQ(type, hostreg::kRegExpandSz);
    EXPECT_EQ(Value(u"KytTestSvc", u"ObjectName", type), hostreg::SzBytes(u"LocalSystem"));
    EXPECT_EQ(Value(u"KytTestSvc", u"DisplayName", type), hostreg::SzBytes(u"KytTestSvc"));
    // "restart=0" is expected to become three restart actions without delay, with a reset period
    // of 0.
    EXPECT_EQ(Value(u"KytTestSvc", u"FailureActions", type),
              EncodeFailureActions(0, std::vector<FailureAction>(3, {kActionRestart, 0})));
    EXPECT_EQ(type, hostreg::kRegBinary);
    EXPECT_TRUE(Value(u"KytTestSvc", u"Group", type).empty());

    // The same name in capitals collides with the first (1073, service exists), so names are
    // compared without regard to case.
    const HandRun again = RunByHand({"register", "KYTTESTSVC"});
    EXPECT_NE(again.output.find("create 1073\n"), std::string::npos) << again.output;
}

// Checks the driver both as raw registry values and through QueryServiceConfig, so an error made
// alike in writing and reading would still show in the raw values.
TEST_F(HostScmTest, DriverValuesAreWindows) {
    ServiceParams params;
    params.name = u"KytGuard";
    params.displayName = u"KytGuard";
    params.serviceType = kKernelDriver;
    params.startType = kDemandStart;
    params.errorControl = 0;
    params.imagePath = u"C:\\Windows\\System32\\drivers\\TestDrv.sys";
    params.loadOrderGroup = u"FSFilter Activity Monitor";
    params.dependencies = {u"FltMgr"};
    ServiceHandle service;
    ASSERT_EQ(CreateService(manager_, params, kServiceAllAccess, service), kOk);
    std::uint32_t type = 0;
    EXPECT_EQ(Value(u"KytGuard", u"DependOnService", type), hostreg::MultiSzBytes({u"FltMgr"}));
    EXPECT_EQ(type, hostreg::kRegMultiSz);
    EXPECT_EQ(Value(u"KytGuard", u"Group", type), hostreg::SzBytes(u"FSFilter Activity Monitor"));
    // A driver gets no account, while the service in the test above has LocalSystem.
    EXPECT_TRUE(Value(u"KytGuard", u"ObjectName", type).empty());
    ServiceConfig config;
    ASSERT_EQ(QueryServiceConfig(service, config), kOk);
    EXPECT_EQ(config.serviceType, kKernelDriver);
    EXPECT_EQ(config.errorControl, 0u);
    EXPECT_EQ(config.dependencies, std::vector<std::u16string>{u"FltMgr"});
}

TEST_F(HostScmTest, StartAndStopAreSeenByOtherProcesses) {
    Register("KytTestSvc");
    // Opened in lower case and queried below in upper case: both must reach the service registered
    // as KytTestSvc.
    ServiceHandle service = Open(u"kyttestsvc");
    ASSERT_EQ(StartService(service, {}), kOk);
    EXPECT_EQ(StateSeenElsewhere("KYTTESTSVC"), "state 4\n");
    const ServiceStatusProcess running = Status(service);
    EXPECT_EQ(running.status.controlsAccepted, kAcceptStop | kAcceptShutdown);
    EXPECT_NE(running.processId, 0u);
    EXPECT_EQ(StartService(service, {}), kErrServiceAlreadyRunning);

    ServiceStatus status;
    ASSERT_EQ(ControlService(service, kControlInterrogate, status), kOk);
    EXPECT_EQ(status.currentState, kRunning);
    ASSERT_EQ(ControlService(service, kControlStop, status), kOk);
    EXPECT_EQ(status.currentState, kStopped);
    EXPECT_EQ(StateSeenElsewhere("KytTestSvc"), "state 1\n");
    // Cleared so that the checks below prove the refused control filled the status in again, and
    // did not just leave the old one standing.
    status.currentState = 0;
    EXPECT_EQ(ControlService(service, kControlStop, status), kErrServiceNotActive);
    EXPECT_EQ(status.currentState, kStopped);
    EXPECT_EQ(status.serviceType, kWin32OwnProcess);
    // 1 is the stop control as the service itself logged it.
    EXPECT_NE(Events().find("control KytTestSvc 1\n"), std::string::npos);

    // Stopped by itself, it is not restarted; a later start runs it again.
    ASSERT_TRUE(WaitFor([&] { return !IsAlive(ReadRecord(root_, u"KytTestSvc").supervisor); }));
    // Looked at only once the supervisor has gone, when it can no longer bring the service back.
    EXPECT_EQ(Status(service).status.currentState, kStopped);
    EXPECT_EQ(StartService(service, {}), kOk);
}

TEST_F(HostScmTest, StartArgumentsReachServiceMain) {
    Register("Talkative");
    ServiceHandle service = Open(u"Talkative");
    ASSERT_EQ(StartService(service, {u"one", u"two words"}), kOk);
    // The pid in the expected line ties it to this very run, and "two words" must arrive as one
    // argument with its space kept.
    const std::string expected =
        "start Talkative " + std::to_string(Status(service).processId) + "|one|two words\n";
    EXPECT_NE(Events().find(expected), std::string::npos) << Events();
}

TEST_F(HostScmTest, AccessRights) {
    Register("Guarded");
    // Opened with false where the fixture passes true: such a caller may connect but is refused
    // full access.
    ManagerHandle user;
    ASSERT_EQ(OpenManager(root_, u"", kManagerConnect, false, user), kOk);
    EXPECT_EQ(OpenManager(root_, u"", kManagerAllAccess, false, user), kErrAccessDenied);
    ServiceHandle service;
    EXPECT_EQ(OpenService(user, u"Guarded", kServiceAllAccess, service), kErrAccessDenied);
    ASSERT_EQ(OpenService(user, u"Guarded", kServiceQueryStatus, service), kOk);
    // The handle was opened for querying only, and the right is checked on the handle at each
    // call.
    EXPECT_EQ(StartService(service, {}), kErrAccessDenied);
    ServiceHandle ignored;
    ServiceParams params;
    params.name = u"Other";
    params.imagePath = u"C:\\x.exe";
    EXPECT_EQ(CreateService(user, params, kServiceAllAccess, ignored), kErrAccessDenied);

    // A handle that may change the configuration and nothing else.
    ASSERT_EQ(OpenService(manager_, u"Guarded", kServiceChangeConfig, service), kOk);
    FailureActionsChange change;
    change.actions = std::vector<FailureAction>{{kActionRestart, 0}};
    // Restarting is a way to start the service, so setting that action takes more than the right
    // to change the configuration. The same call with kActionNone goes through.
    EXPECT_EQ(ChangeFailureActions(service, change), kErrAccessDenied);
    change.actions = std::vector<FailureAction>{{kActionNone, 0}};
    EXPECT_EQ(ChangeFailureActions(service, change), kOk);
    ServiceStatus status;
    EXPECT_EQ(ControlService(service, kControlStop, status), kErrAccessDenied);
}

TEST_F(HostScmTest, RequestErrors) {
    Register("KytTestSvc");
    ServiceHandle service;
    EXPECT_EQ(OpenService(manager_, u"NoSuchService", kServiceAllAccess, service),
              kErrServiceDoesNotExist);
    EXPECT_EQ(Create(u"KYTTESTSVC", kWin32OwnProcess, u"C:\\x.exe"), kErrServiceExists);
    struct Case {
        std::u16string name;
        std::uint32_t type;
        std::uint32_t start;
        std::u16string image;
        WinError expected;
    };
    // Each row breaks one rule and is otherwise acceptable. The name of 257 characters is one over
    // the limit, which the 256 characters further down show to be allowed; boot start is refused
    // for a service that is not a driver.
    const Case cases[] = {
        {u"", kWin32OwnProcess, kDemandStart, u"C:\\x.exe", kErrInvalidName},
        {u"a\\b", kWin32OwnProcess, kDemandStart, u"C:\\x.exe", kErrInvalidName},
        {std::u16string(257, u'n'), kWin32OwnProcess, kDemandStart, u"C:\\x.exe", kErrInvalidName},
        {u"Bad", 0x20, kDemandStart, u"C:\\x.exe", kErrInvalidParameter},
        {u"Bad", kWin32OwnProcess, kBootStart, u"C:\\x.exe", kErrInvalidParameter},
        {u"Bad", kKernelDriver, 5, u"C:\\x.sys", kErrInvalidParameter},
        {u"Bad", kWin32OwnProcess, kDemandStart, u"", kErrInvalidParameter},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Create(c.name, c.type, c.image, c.start), c.expected);
    }
    // The longest name Windows takes is kept, found again and deleted.
    const std::u16string longest(256, u'L');
    ASSERT_EQ(Create(longest, kWin32OwnProcess, u"C:\\x.exe"), kOk);
    ServiceHandle kept = Open(longest);
    EXPECT_EQ(DeleteService(kept), kOk);
    service = Open(u"KytTestSvc");
    ServiceStatus status;
    // The service is not running in either of these calls, so the differing errors show that an
    // unknown control is refused before the state is looked at.
    EXPECT_EQ(ControlService(service, 77, status), kErrInvalidParameter);
    EXPECT_EQ(ControlService(service, kControlStop, status), kErrServiceNotActive);
    // A service that has not run yet reports a code of its own instead of 0.
    EXPECT_EQ(Status(service).status.win32ExitCode, kErrServiceNeverStarted);

    ManagerHandle other;
    EXPECT_EQ(OpenManager(root_, u"Other", kManagerConnect, true, other), kErrDatabaseDoesNotExist);
}

TEST_F(HostScmTest, KilledServiceRestartsAsItsFailureActionsSay) {
    Register("Restarting", {"restart=0"});
    Register("Plain");
    ServiceHandle restarting = Open(u"Restarting");
    ServiceHandle plain = Open(u"Plain");
    ASSERT_EQ(StartService(restarting, {}), kOk);
    ASSERT_EQ(StartService(plain, {}), kOk);

    // Kept because the state alone proves nothing: right after the kill the record can still say
    // running. Only running with another pid shows the restart.
    const std::uint32_t first = Status(restarting).processId;
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] {
        const ServiceStatusProcess now = Status(restarting);
        return now.status.currentState == kRunning && now.processId != first;
    }));
    // The restart must not clear the count, since the count decides which action the next failure
    // gets.
    EXPECT_EQ(ReadRecord(root_, u"Restarting").failures.count, 1u);

    // Taken before the kill. The supervisor records the end before it exits, so once it has gone
    // the stopped state is final.
    const ProcessId plainSupervisor = ReadRecord(root_, u"Plain").supervisor;
    ASSERT_EQ(kill(static_cast<pid_t>(Status(plain).processId), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !IsAlive(plainSupervisor); }));
    EXPECT_EQ(Status(plain).status.currentState, kStopped);
    // The program never reported a stop, so the supervisor puts this code in place of one.
    EXPECT_EQ(Status(plain).status.win32ExitCode, kErrProcessAborted);
}

TEST_F(HostScmTest, RestartWaitsForItsDelay) {
    Register("Delayed", {"restart=700"});
    ServiceHandle service = Open(u"Delayed");
    ASSERT_EQ(StartService(service, {}), kOk);
    const std::uint32_t first = Status(service).processId;
    // Read before the kill, so the measured time includes the whole delay and cannot come out
    // short of 700 ms by accident of timing.
    const auto killed = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(static_cast<pid_t>(first), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] {
        const ServiceStatusProcess now = Status(service);
        return now.status.currentState == kRunning && now.processId != first;
    }));
    EXPECT_GE(std::chrono::steady_clock::now() - killed, std::chrono::milliseconds(700));
}

// Deletion of a running service only sets a flag; the key goes when the run ends. In between the
// service can be opened and queried, but not started, deleted again or created anew.
TEST_F(HostScmTest, DeletedWhileRunningGoesOnceStopped) {
    Register("Doomed");
    ServiceHandle service = Open(u"Doomed");
    ASSERT_EQ(StartService(service, {}), kOk);
    ASSERT_EQ(DeleteService(service), kOk);
    std::uint32_t type = 0;
    EXPECT_EQ(Value(u"Doomed", u"DeleteFlag", type), hostreg::DwordBytes(1));
    EXPECT_EQ(StartService(Open(u"Doomed"), {}), kErrServiceMarkedForDelete);
    EXPECT_EQ(DeleteService(service), kErrServiceMarkedForDelete);
    EXPECT_EQ(Create(u"Doomed", kWin32OwnProcess, u"C:\\x.exe"), kErrServiceMarkedForDelete);
    EXPECT_EQ(StateSeenElsewhere("Doomed"), "state 4\n");

    ServiceStatus status;
    ASSERT_EQ(ControlService(service, kControlStop, status), kOk);
    ServiceHandle gone;
    // Polled because the supervisor removes the key after the program has ended, which can be
    // later than the reply to the stop.
    ASSERT_TRUE(WaitFor([&] {
        return OpenService(manager_, u"Doomed", kServiceAllAccess, gone) == kErrServiceDoesNotExist;
    }));
    EXPECT_TRUE(Value(u"Doomed", u"Type", type).empty());
    EXPECT_EQ(StateSeenElsewhere("Doomed"), "error 1060\n");
    // The handle opened before the deletion outlives the key: it still answers, with an error for
    // a start and with stopped for a query.
    EXPECT_EQ(StartService(service, {}), kErrServiceMarkedForDelete);
    EXPECT_EQ(Status(service).status.currentState, kStopped);
}

// With no run to wait for, the key must be gone when DeleteService returns, hence no polling here.
TEST_F(HostScmTest, StoppedServiceIsDeletedAtOnce) {
    Register("Idle");
    ASSERT_EQ(DeleteService(Open(u"Idle")), kOk);
    ServiceHandle gone;
    EXPECT_EQ(OpenService(manager_, u"Idle", kServiceAllAccess, gone), kErrServiceDoesNotExist);
}

TEST_F(HostScmTest, CrashedSupervisorLeavesNoServiceRunning) {
    Register("Orphan");
    ServiceHandle service = Open(u"Orphan");
    ASSERT_EQ(StartService(service, {}), kOk);
    // Holds the ids of both processes, so that they can be killed one at a time.
    const ServiceRecord record = ReadRecord(root_, u"Orphan");
    ASSERT_EQ(kill(static_cast<pid_t>(record.supervisor.pid), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return !IsAlive(record.supervisor); }));
    // The service itself still runs and still takes controls.
    ServiceStatus status;
    ASSERT_EQ(ControlService(service, kControlInterrogate, status), kOk);
    EXPECT_EQ(status.currentState, kRunning);

    // With the supervisor dead and the program killed outright, neither can write the end down.
    // The stopped state has to come from noticing that the recorded process is gone.
    ASSERT_EQ(kill(static_cast<pid_t>(record.process.pid), SIGKILL), 0);
    ASSERT_TRUE(WaitState(service, kStopped));
    EXPECT_EQ(StateSeenElsewhere("Orphan"), "state 1\n");
    // The leftovers of the broken run must not block a new one.
    EXPECT_EQ(StartService(service, {}), kOk);
}

TEST_F(HostScmTest, ServiceThatDoesNotAcceptStop) {
    ASSERT_EQ(
        Create(u"NoStop", kWin32OwnProcess, u"\"C:\\KytTest\\TestSvc.exe\" serve NoStop nostop"),
        kOk);
    ServiceHandle service = Open(u"NoStop");
    ASSERT_EQ(StartService(service, {}), kOk);
    ServiceStatus status;
    // The refusal still fills in the status, which shows the service running and accepting
    // shutdown alone.
    EXPECT_EQ(ControlService(service, kControlStop, status), kErrInvalidServiceControl);
    EXPECT_EQ(status.currentState, kRunning);
    EXPECT_EQ(status.controlsAccepted, kAcceptShutdown);
    // What refuses a stop still ends with the machine, by the shutdown control, logged as 5.
    const std::vector<ServiceOutcome> ended = ShutdownMachine(root_).services;
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].error, kOk);
    EXPECT_NE(Events().find("control NoStop 5\n"), std::string::npos);
}

TEST_F(HostScmTest, ServiceStillStartingTakesNoControls) {
    // Set before the start, since the timeout is read for each run.
    SetPipeTimeout(1000);
    ASSERT_EQ(Create(u"Slow", kWin32OwnProcess, u"\"C:\\KytTest\\TestSvc.exe\" serve Slow pending"),
              kOk);
    ServiceHandle service = Open(u"Slow");
    // The start succeeds although the service has not reached running: connecting is enough for
    // it.
    ASSERT_EQ(StartService(service, {}), kOk);
    EXPECT_EQ(Status(service).status.currentState, kStartPending);
    ServiceStatus status;
    // Not the error for a control the service does not accept: while it is starting, the stop is
    // refused for its state.
    EXPECT_EQ(ControlService(service, kControlStop, status), kErrServiceCannotAcceptCtrl);
    EXPECT_EQ(StartService(service, {}), kErrServiceAlreadyRunning);
}

// The program runs but never connects, so after 1000 ms Watch ends it and its code for the timeout
// is what StartService returns.
TEST_F(HostScmTest, ProgramThatNeverConnectsTimesOut) {
    SetPipeTimeout(1000);
    ASSERT_EQ(Create(u"Silent", kWin32OwnProcess, u"C:\\KytTest\\TestSvc.exe hang"), kOk);
    ServiceHandle service = Open(u"Silent");
    EXPECT_EQ(StartService(service, {}), kErrServiceRequestTimeout);
    const ServiceRecord record = ReadRecord(root_, u"Silent");
    EXPECT_EQ(Status(service).status.currentState, kStopped);
    // The record still names the process after the stop, so its id can be used to see that it
    // really ended.
    EXPECT_TRUE(WaitFor([&] { return !IsAlive(record.process); }));
}

TEST_F(HostScmTest, ImagesThatCannotRun) {
    std::ofstream(root_ + "/drives/C/KytTest/notes.txt") << "text";
    std::ofstream(root_ + "/drives/C/KytTest/junk.exe") << "junk";
    // Made executable so that the start fails on the contents of the file and not on its
    // permissions.
    fs::permissions(root_ + "/drives/C/KytTest/junk.exe", fs::perms::owner_all);
    struct Case {
        std::u16string image;
        WinError expected;
    };
    // A missing file in an existing folder is told apart from a missing folder or drive, and both
    // from a file that is there but is no program.
    const Case cases[] = {
        {u"C:\\KytTest\\Missing.exe", kErrFileNotFound},
        {u"C:\\NoFolder\\x.exe", kErrPathNotFound},
        {u"Q:\\x.exe", kErrPathNotFound},
        {u"\"C:\\KytTest\\notes.txt\"", kErrBadExeFormat},
        {u"C:\\KytTest\\junk.exe", kErrBadExeFormat},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Gives BadA to BadE, a new service for each row, so no start is influenced by the one
        // before.
        const std::u16string name = u"Bad" + std::u16string(1, static_cast<char16_t>(u'A' + n++));
        ASSERT_EQ(Create(name, kWin32OwnProcess, c.image), kOk);
        EXPECT_EQ(StartService(Open(name), {}), c.expected);
    }
}

TEST_F(HostScmTest, KernelDriverStartsAndStops) {
    ASSERT_EQ(CreateDriver(u"TestDrv", u"TestDrv.sys"), kOk);
    ServiceHandle driver = Open(u"TestDrv");
    ASSERT_EQ(StartService(driver, {}), kOk);
    const ServiceStatusProcess running = Status(driver);
    EXPECT_EQ(running.status.currentState, kRunning);
    EXPECT_EQ(running.status.serviceType, kKernelDriver);
    EXPECT_EQ(running.status.controlsAccepted, kAcceptStop);
    EXPECT_EQ(StateSeenElsewhere("TestDrv"), "state 4\n");
    EXPECT_EQ(StartService(driver, {}), kErrServiceAlreadyRunning);

    ServiceStatus status;
    // Drivers accept stop only, so even the shutdown control is refused.
    EXPECT_EQ(ControlService(driver, kControlShutdown, status), kErrInvalidServiceControl);
    ASSERT_EQ(ControlService(driver, kControlStop, status), kOk);
    EXPECT_EQ(status.currentState, kStopped);
    // The pid was taken while the driver ran and the start time comes from the record, which keeps
    // it after the stop. No waiting here: the process must be gone when the stop returns.
    EXPECT_FALSE(
        IsAlive(ProcessId{running.processId, ReadRecord(root_, u"TestDrv").process.startTime}));
    EXPECT_EQ(StateSeenElsewhere("TestDrv"), "state 1\n");
    // Searched as one string, so the unload has to follow the load with no other event between.
    EXPECT_NE(Events().find("load TestDrv.sys\nunload TestDrv.sys\n"), std::string::npos);
}

TEST_F(HostScmTest, DriverLoadFailureAndDriverThatCannotUnload) {
    ASSERT_EQ(CreateDriver(u"Failing", u"TestDrvFail.sys"), kOk);
    // The code of the failed load must reach the caller as it is, not replaced by a general one.
    EXPECT_EQ(StartService(Open(u"Failing"), {}), 557u);
    EXPECT_EQ(Status(Open(u"Failing")).status.currentState, kStopped);

    ASSERT_EQ(CreateDriver(u"Stubborn", u"TestDrvStubborn.sys"), kOk);
    ServiceHandle stubborn = Open(u"Stubborn");
    ASSERT_EQ(StartService(stubborn, {}), kOk);
    ServiceStatus status;
    // A refused unload leaves the driver running, so it is up to the shutdown in TearDown to end
    // it.
    EXPECT_EQ(ControlService(stubborn, kControlStop, status), kErrInvalidServiceControl);
    EXPECT_EQ(Status(stubborn).status.currentState, kRunning);
}

TEST_F(HostScmTest, DependenciesStartFirstAndMustExist) {
    ASSERT_EQ(CreateDriver(u"TestDrv", u"TestDrv.sys"), kOk);
    Register("Dependent", {"depend=TestDrv"});
    // Nothing here starts TestDrv by name; starting the service that depends on it must do so.
    ASSERT_EQ(StartService(Open(u"Dependent"), {}), kOk);
    EXPECT_EQ(Status(Open(u"TestDrv")).status.currentState, kRunning);

    Register("Orphaned", {"depend=Nowhere"});
    // A dependency that does not exist and one that exists but fails to start give different
    // errors, the second being checked last.
    EXPECT_EQ(StartService(Open(u"Orphaned"), {}), kErrServiceDependencyDeleted);
    ASSERT_EQ(CreateDriver(u"Failing", u"TestDrvFail.sys"), kOk);
    Register("Unlucky", {"depend=Failing"});
    EXPECT_EQ(StartService(Open(u"Unlucky"), {}), kErrServiceDependencyFail);
}

TEST_F(HostScmTest, BootThenShutdown) {
    Register("AutoSvc", {"auto", "restart=0"});
    Register("ManualSvc");
    ASSERT_EQ(CreateDriver(u"TestDrv", u"TestDrv.sys", kAutoStart), kOk);
    // Lists what the boot tried to start. ManualSvc is not among the two, and the driver comes
    // first although AutoSvc was registered before it.
    const std::vector<ServiceOutcome> booted = BootMachine(root_).services;
    ASSERT_EQ(booted.size(), 2u);
    EXPECT_EQ(booted[0].name, u"TestDrv");
    EXPECT_EQ(booted[0].error, kOk);
    EXPECT_EQ(booted[1].name, u"AutoSvc");
    EXPECT_EQ(booted[1].error, kOk);
    EXPECT_EQ(Status(Open(u"AutoSvc")).status.currentState, kRunning);
    EXPECT_EQ(Status(Open(u"ManualSvc")).status.currentState, kStopped);
    const std::string events = Events();
    // A missing load event would give npos, the largest value, and fail the comparison.
    EXPECT_LT(events.find("load TestDrv.sys"), events.find("start AutoSvc"));

    // Both records are saved while the services run, so the checks after the shutdown look at
    // these very processes.
    const ServiceRecord service = ReadRecord(root_, u"AutoSvc");
    const ServiceRecord driver = ReadRecord(root_, u"TestDrv");
    const std::vector<ServiceOutcome> ended = ShutdownMachine(root_).services;
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[0].error, kOk);
    EXPECT_EQ(ended[1].error, kOk);
    EXPECT_NE(Events().find("control AutoSvc 5\n"), std::string::npos);
    EXPECT_NE(Events().find("unload TestDrv.sys\n"), std::string::npos);
    EXPECT_TRUE(WaitFor([&] { return !IsAlive(service.process) && !IsAlive(driver.process); }));
    // AutoSvc has a restart action without delay, so its state is checked once its supervisor has
    // gone and a restart can no longer follow.
    ASSERT_TRUE(WaitFor([&] { return !IsAlive(service.supervisor); }));
    EXPECT_EQ(StateSeenElsewhere("AutoSvc"), "state 1\n");
    EXPECT_EQ(StateSeenElsewhere("TestDrv"), "state 1\n");
}

TEST_F(HostScmTest, ShutdownEndsWhatDoesNotStop) {
    ASSERT_EQ(CreateDriver(u"Stubborn", u"TestDrvStubborn.sys", kAutoStart), kOk);
    BootMachine(root_);
    const ServiceRecord driver = ReadRecord(root_, u"Stubborn");
    // Without this, a driver that never came up would pass the checks below.
    ASSERT_TRUE(IsAlive(driver.process));
    const std::vector<ServiceOutcome> ended = ShutdownMachine(root_, 1000).services;
    ASSERT_EQ(ended.size(), 1u);
    // The outcome tells that the driver did not stop in the time given, even though the shutdown
    // then ended its process.
    EXPECT_EQ(ended[0].error, kErrServiceRequestTimeout);
    EXPECT_TRUE(WaitFor([&] { return !IsAlive(driver.process); }));
    EXPECT_EQ(Status(Open(u"Stubborn")).status.currentState, kStopped);
}

// The manager's registry follows the machine's width: a 32-bit machine has no 32-bit view,
// so a 32-bit program's SOFTWARE key is not redirected under WOW6432Node there.
TEST(HostScmRegistryView, FollowsTheProcessorWidthOfTheMachine) {
    for (const int width : {32, 64}) {
        SCOPED_TRACE(width);
        os::host::MachineOptions options;
        options.processorWidth = width;
        const os::host::TempMachine machine(options);
        ASSERT_EQ(machine.created(), 0u);
        const std::string& root = machine.root();
        EXPECT_EQ(MachineIs64Bit(root), width == 64);
        hostreg::Key key;
        // Created through the 32-bit view of the root key, then looked for by full path in the
        // plain view below.
        ASSERT_EQ(
            OpenRegistryAt(root).CreateKey(hostreg::RootKey(hostreg::Hive::LocalMachine, true),
                                           u"SOFTWARE\\KytView", hostreg::kKeyAllAccess, key),
            kOk);
        // Opened on the registry file itself and read without the 32-bit view, so it shows where
        // the key was really stored.
        hostreg::Registry plain(hostreg::Registry::FileUnderRoot(root));
        const hostreg::Key localMachine = hostreg::RootKey(hostreg::Hive::LocalMachine, false);
        EXPECT_EQ(plain.OpenKey(localMachine, u"SOFTWARE\\WOW6432Node\\KytView", hostreg::kKeyRead,
                                key) == kOk,
                  width == 64);
        // Together with the check above: at width 64 the key exists only under WOW6432Node, at
        // width 32 only directly under SOFTWARE.
        EXPECT_EQ(plain.OpenKey(localMachine, u"SOFTWARE\\KytView", hostreg::kKeyRead, key) == kOk,
                  width == 32);
    }
}

}  // namespace
}  // namespace kyt::hostscm
