// The service control helpers over a scripted manager: the calls they make, the handles
// they close on every path and the traces of each outcome.
#include <gtest/gtest.h>

#include <set>

#include "common/service_control.h"
#include "common/trace.h"
#include "platform/debug_output.h"
#include "platform/services.h"

namespace kyt {
namespace {

// Tests the service control helpers without a real service manager. ScriptedManager answers each
// call with an error code set by the test, logs the calls in order and tracks which handles are
// open. CapturedWide keeps the traced texts. The fixture puts both in place of the platform's
// areas, so a test sets codes, calls a helper and compares the result, the log and the traces.
// After each test the fixture checks that no handle is left open.
class ScriptedManager final : public os::ServiceManager {
  public:
    // The result of each call, where 0 is success. A new manager therefore lets everything
    // succeed, and a test sets just the step that should fail.
    os::WinError openManager = 0, openService = 0, start = 0, control = 0, remove = 0;
    os::ServiceStatus controlStatus;
    // Calls in the order they were made, including refused ones. Close is not logged, as `open`
    // covers it.
    std::vector<std::string> calls;
    // Handles given out and not yet closed.
    std::set<std::uintptr_t> open;

    os::WinError OpenManager(std::u16string_view, std::uint32_t, os::ScHandle&) override {
        // Calls the helpers are not expected to make report "not supported", so a helper that
        // switched to one of them would fail its test.
        return os::kErrorNotSupported;
    }
    os::WinError OpenManagerA(std::string_view database, std::uint32_t access,
                              os::ScHandle& manager) override {
        calls.push_back("manager " + std::string(database) + " " + std::to_string(access));
        return Opened(openManager, manager);
    }
    os::WinError Create(os::ScHandle, const os::ServiceDefinition&, os::ScHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError CreateA(os::ScHandle, const os::ServiceDefinitionA&, os::ScHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError Open(os::ScHandle, std::u16string_view, std::uint32_t, os::ScHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError OpenA(os::ScHandle manager, std::string_view name, std::uint32_t access,
                       os::ScHandle& service) override {
        // The service must be opened through a manager handle that is still open, so closing the
        // manager too early shows up here.
        EXPECT_EQ(open.count(static_cast<std::uintptr_t>(manager)), 1u);
        calls.push_back("service " + std::string(name) + " " + std::to_string(access));
        return Opened(openService, service);
    }
    os::WinError Start(os::ScHandle, const std::vector<std::u16string>& arguments) override {
        // Logs how many arguments came, which is enough to tell that there were none.
        calls.push_back("start " + std::to_string(arguments.size()));
        return start;
    }
    os::WinError Control(os::ScHandle, std::uint32_t code, os::ServiceStatus& status) override {
        calls.push_back("control " + std::to_string(code));
        // Filled in even when `control` is an error, because the state reported along with a
        // refusal decides whether a stop counts as done.
        status = controlStatus;
        return control;
    }
    os::WinError QueryStatus(os::ScHandle, os::ServiceStatus&) override {
        return os::kErrorNotSupported;
    }
    os::WinError Delete(os::ScHandle) override {
        calls.push_back("delete");
        return remove;
    }
    os::WinError ChangeFailureActions(os::ScHandle, const os::FailureActionsChange&) override {
        return os::kErrorNotSupported;
    }
    os::WinError Close(os::ScHandle handle) override {
        // Erasing gives 1 for an open handle. Closing the same one twice, or one never given out,
        // finds nothing and returns the invalid handle error.
        return open.erase(static_cast<std::uintptr_t>(handle)) == 1 ? 0 : os::kErrorInvalidHandle;
    }
    os::WinError StartDispatcher(const std::vector<os::ServiceTableEntry>&) override {
        return os::kErrorNotSupported;
    }
    os::WinError RegisterControlHandler(std::u16string_view, os::ControlHandlerFunction,
                                        os::StatusHandle&) override {
        return os::kErrorNotSupported;
    }
    os::WinError SetStatus(os::StatusHandle, const os::ServiceStatus&) override {
        return os::kErrorNotSupported;
    }

  private:
    // Shared ending of both opens: a new handle on success, none on error.
    os::WinError Opened(os::WinError error, os::ScHandle& handle) {
        handle = os::kNoScHandle;
        if (error == 0) {
            // Handles count 4, 8, 12 and so on without reuse, so a stale handle can't be taken for
            // a newer one.
            handle = os::ScHandle{next_ += 4};
            open.insert(next_);
        }
        return error;
    }
    std::uintptr_t next_ = 0;
};

class CapturedWide final : public os::DebugOutput {
  public:
    std::vector<std::u16string> wide;
    // Counted and not kept, since the fixture expects it to stay 0.
    std::size_t ansi = 0;
    void WriteAnsi(std::string_view) override { ++ansi; }
    void WriteWide(std::u16string_view text) override { wide.emplace_back(text); }
};

class ServiceControlUnit : public ::testing::Test {
  protected:
    // Runs after each test, so every path a test takes through a helper, failures included, is
    // checked for handles left open.
    void TearDown() override {
        EXPECT_TRUE(scm_.open.empty()) << "a handle was left open";
        EXPECT_EQ(debugger_.ansi, 0u);
    }
    std::vector<std::u16string> Traces() const { return debugger_.wide; }

    ScriptedManager scm_;
    CapturedWide debugger_;
    // Declared after the two objects they refer to. Members are destroyed in reverse order, so
    // both areas are gone before those objects are.
    os::ScopedArea<os::ServiceManager> scmArea_{scm_};
    os::ScopedArea<os::DebugOutput> debuggerArea_{debugger_};
};

TEST_F(ServiceControlUnit, ExistsOpensTheActiveDatabaseWithAllAccess) {
    EXPECT_TRUE(ServiceExists("KytGDSvc"));
    // Compared before any further call adds to the log. 983103 is 0xF003F, all access to the
    // manager, and 983551 is 0xF01FF, all access to a service.
    EXPECT_EQ(scm_.calls, (std::vector<std::string>{"manager ServicesActive 983103",
                                                    "service KytGDSvc 983551"}));
    scm_.openService = os::kErrorServiceDoesNotExist;
    EXPECT_FALSE(ServiceExists("KytGDSvc"));
    // openService still holds its error, but the manager is refused first, so the helper doesn't
    // get that far.
    scm_.openManager = os::kErrorAccessDenied;
    EXPECT_FALSE(ServiceExists("KytGDSvc"));
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ServiceControlUnit, StartTracesEachOutcome) {
    // Each row sets the three codes in call order, then the expected result and the one expected
    // text. Start errors 1056 and 557 have their own texts, while others such as 1058 are printed
    // as a number. A refused open names the call that failed and its code, as in 1060 or 5.
    struct Case {
        os::WinError openManager, openService, start;
        bool result;
        std::u16string trace;
    } cases[] = {
        {0, 0, 0, true, u"服务启动成功"},
        {0, 0, 1056, false, u"OpenService  false 服务已开启"},
        {0, 0, 557, false, u"OpenService  false 驱动内核加载失败"},
        {0, 0, 1058, false, u"OpenService  false 加载失败 错误码 1058"},
        {0, 1060, 0, false, u"OpenService  false 1060"},
        {5, 0, 0, false, u"OpenSCManager  false 5"},
    };
    for (const Case& c : cases) {
        // All three codes are set in each round, so no error carries over from the row before.
        scm_.openManager = c.openManager;
        scm_.openService = c.openService;
        scm_.start = c.start;
        // Texts pile up in the capture, and without this the comparison would see those of earlier
        // rows too.
        debugger_.wide.clear();
        EXPECT_EQ(StartServiceByName("KytGuard"), c.result) << c.start;
        EXPECT_EQ(Traces(), std::vector<std::u16string>{c.trace}) << c.start;
        // Checked for each row as well as in TearDown, so that a leak shows next to the row that
        // caused it.
        EXPECT_TRUE(scm_.open.empty());
    }
}

TEST_F(ServiceControlUnit, StartPassesNoArguments) {
    ASSERT_TRUE(StartServiceByName("KytGuard"));
    EXPECT_EQ(scm_.calls.back(), "start 0");
}

TEST_F(ServiceControlUnit, StopAcceptsARefusalOnlyFromAStoppedService) {
    // The code alone doesn't decide. An accepted stop is true while the service is still stopping,
    // and a refusal is true when the reported state is stopped. A service that is still starting
    // refuses too but isn't stopped, so that is false, as is a denied access.
    struct Case {
        os::WinError control;
        std::uint32_t state;
        bool result;
    } cases[] = {
        {0, os::kServiceStopPending, true},
        {os::kErrorServiceNotActive, os::kServiceStopped, true},
        {os::kErrorServiceCannotAcceptCtrl, os::kServiceStartPending, false},
        {os::kErrorAccessDenied, 0, false},
    };
    for (const Case& c : cases) {
        scm_.control = c.control;
        scm_.controlStatus.currentState = c.state;
        EXPECT_EQ(StopServiceByName("KytGuard"), c.result) << c.control;
        // Control code 1 is the stop request. The log isn't cleared between rows, so the check
        // looks at the last entry.
        EXPECT_EQ(scm_.calls.back(), "control 1");
    }
    scm_.openService = os::kErrorServiceDoesNotExist;
    EXPECT_FALSE(StopServiceByName("KytGuard"));
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ServiceControlUnit, DeleteSendsStopFirstAndIgnoresItsOutcome) {
    // The stop is refused, yet the delete must still be sent and its result returned.
    scm_.control = os::kErrorServiceNotActive;
    EXPECT_TRUE(DeleteServiceByName("KytGuard"));
    // The two spaces after "manager" enclose an empty database name, where the exists helper
    // passes ServicesActive. "control 1" must stand before "delete".
    EXPECT_EQ(scm_.calls, (std::vector<std::string>{"manager  983103", "service KytGuard 983551",
                                                    "control 1", "delete"}));
    // With the stop outcome ignored, the code of the delete itself makes the result false.
    scm_.remove = os::kErrorServiceMarkedForDelete;
    EXPECT_FALSE(DeleteServiceByName("KytGuard"));
    scm_.openManager = os::kErrorAccessDenied;
    EXPECT_FALSE(DeleteServiceByName("KytGuard"));
    EXPECT_TRUE(Traces().empty());
}

}  // namespace
}  // namespace kyt
