// A small service program for the manager's end-to-end tests.
//   register NAME [restart=MS] [auto] [depend=NAME]   run by hand: registers itself with the
//        command line "<own path>" serve NAME, then tries the dispatcher (1063 outside the
//        manager); prints "create E" and "dispatcher E".
//   serve NAME [nostop|pending]   the service: reports RUNNING (accepting stop and
//        shutdown, or only shutdown with nostop) and stops on either control; with pending
//        it stays START_PENDING.
//   hang                  never connects a dispatcher.
//   query NAME            prints "state S" as another process sees it, or "error E".
// Events go to <root>/events.log as "start NAME PID[|ARG...]" (ServiceMain's arguments after
// the name) and "control NAME CODE" lines.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/host/machine/machine.h"
#include "platform/host/machine/windows_path_of.h"
#include "platform/host/scm/dispatcher.h"
#include "platform/host/scm/manager.h"
#include "platform/host/text/text_codec.h"

namespace {

using namespace kyt::hostscm;

// Runs in one of four modes picked by the first argument; register and serve both hand ServiceMain
// to RunDispatcher. ServiceMain registers Handler and fills g_handle, the handle Report sends each
// status through. Serve sets g_name, g_accepted and g_state before the dispatcher runs, so the
// service's callbacks see settled values. The hand-run modes answer on standard output, the
// service through the event log.
std::u16string g_name;
StatusHandle g_handle = 0;
// Handler repeats this pair for a control that is neither stop nor shutdown, so such a control
// leaves the reported status as it was.
std::uint32_t g_accepted = kAcceptStop | kAcceptShutdown;
std::uint32_t g_state = kRunning;

std::string Root() {
    const char* root = std::getenv("KYT_HOST_ROOT");
    return root != nullptr ? root : "";
}

// The whole line goes out in one write on an O_APPEND descriptor, so processes sharing the log add
// after each other instead of overwriting. If the log cannot be opened, the event is dropped and
// the service carries on.
void Event(const std::string& text) {
    const std::string line = text + "\n";
    const int fd = open((Root() + "/events.log").c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd >= 0) {
        [[maybe_unused]] ssize_t ignored = write(fd, line.data(), line.size());
        close(fd);
    }
}

std::string Utf8(const std::u16string& text) {
    return kyt::host::Utf16ToUtf8(text);
}

void Report(std::uint32_t state, std::uint32_t accepted) {
    ReportServiceStatus(g_handle, ServiceStatus{kWin32OwnProcess, state, accepted, 0, 0, 0, 0});
}

void Handler(std::uint32_t control) {
    if (control == kControlStop || control == kControlShutdown) {
        // Logged before the stopped report, so whoever sees the service stopped can already find
        // this line.
        Event("control " + Utf8(g_name) + " " + std::to_string(control));
        Report(kStopped, 0);
    } else {
        Report(g_state, g_accepted);
    }
}

void ServiceMain(const std::vector<std::u16string>& arguments) {
    // The first argument is the service's own name, and at() throws if the list is empty. Report
    // needs the handle filled here, so nothing is reported before this succeeds.
    if (RegisterControlHandler(arguments.at(0), Handler, g_handle) != kOk) {
        return;
    }
    std::string line = "start " + Utf8(arguments.at(0)) + " " + std::to_string(getpid());
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        line += "|" + Utf8(arguments[i]);
    }
    Event(line);
    // ServiceMain returns after this with the service still reported as started or pending;
    // kStopped comes only from Handler.
    Report(g_state, g_accepted);
}

int Serve(int argc, char** argv) {
    g_name = kyt::host::Utf8ToUtf16(argv[2]);
    const std::string option = argc > 3 ? argv[3] : "";
    if (option == "nostop") {
        g_accepted = kAcceptShutdown;
    } else if (option == "pending") {
        g_state = kStartPending;
    }
    return static_cast<int>(RunDispatcher({{g_name, ServiceMain}}) == kOk ? 0 : 1);
}

std::u16string OwnWindowsPath() {
    char own[PATH_MAX] = {};
    if (realpath("/proc/self/exe", own) == nullptr) {
        return u"";
    }
    // The root must be chosen before CurrentMachine is asked for, because the path is translated
    // with that machine's drives.
    kyt::os::host::UseMachineRoot(Root());
    return kyt::os::host::WindowsPathOf(*kyt::os::host::CurrentMachine(), own);
}

ServiceParams RegistrationOf(const std::u16string& name, int argc, char** argv) {
    ServiceParams params;
    params.name = name;
    params.displayName = name;
    params.startType = kDemandStart;
    // The quotes keep a path with spaces in one piece. The name is not quoted, and Serve reads it
    // from argv[2] alone, so it must not contain spaces.
    params.imagePath = u"\"" + OwnWindowsPath() + u"\" serve " + name;
    // Options start after the mode and the name. A restart= option is passed over here because
    // Register applies it once it has a service handle.
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "auto") == 0) {
            params.startType = kAutoStart;
        } else if (std::strncmp(argv[i], "depend=", 7) == 0) {
            params.dependencies.push_back(kyt::host::Utf8ToUtf16(argv[i] + 7));
        }
    }
    return params;
}

int Register(int argc, char** argv) {
    const std::u16string name = kyt::host::Utf8ToUtf16(argv[2]);
    ManagerHandle manager;
    ServiceHandle service;
    WinError error = OpenManager(Root(), u"", kManagerAllAccess, true, manager);
    if (error == kOk) {
        error =
            CreateService(manager, RegistrationOf(name, argc, argv), kServiceAllAccess, service);
    }
    std::printf("create %u\n", error);
    // Failure actions are changed only on a service that was really created; "restart=500" gives
    // three restart actions of 500 ms each.
    for (int i = 3; error == kOk && i < argc; ++i) {
        if (std::strncmp(argv[i], "restart=", 8) == 0) {
            const auto delay = static_cast<std::uint32_t>(std::strtoul(argv[i] + 8, nullptr, 10));
            FailureActionsChange change;
            change.actions = std::vector<FailureAction>(3, FailureAction{kActionRestart, delay});
            std::printf("failure %u\n", ChangeFailureActions(service, change));
        }
    }
    // Tried even when the creation failed, and the exit code is 0 either way, so the printed
    // numbers carry the result.
    std::printf("dispatcher %u\n", RunDispatcher({{name, ServiceMain}}));
    return 0;
}

int Query(char** argv) {
    ManagerHandle manager;
    ServiceHandle service;
    ServiceStatus status;
    // Asks for no more than the connect and query rights. The first failing step leaves its code
    // in error, and the later steps are skipped.
    WinError error = OpenManager(Root(), u"", kManagerConnect, true, manager);
    if (error == kOk) {
        error = OpenService(manager, kyt::host::Utf8ToUtf16(argv[2]), kServiceQueryStatus, service);
    }
    if (error == kOk) {
        error = QueryServiceStatus(service, status);
    }
    if (error != kOk) {
        std::printf("error %u\n", error);
    } else {
        std::printf("state %u\n", status.currentState);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "register" && argc > 2) {
        return Register(argc, argv);
    }
    if (mode == "serve" && argc > 2) {
        return Serve(argc, argv);
    }
    if (mode == "query" && argc > 2) {
        return Query(argv);
    }
    if (mode == "hang") {
        // The wait is bounded, so a process left behind by a test ends by itself after two
        // minutes.
        std::this_thread::sleep_for(std::chrono::seconds(120));
        return 0;
    }
    return 2;
}
