// A service program over the seam's services area, for the end-to-end tests.
//   test_service serve NAME   the service: ServiceMain reports RUNNING (stop and shutdown
//                             accepted); either control reports STOPPED. Traces go to the
//                             debugger: "test service NAME running", "... control N".
//   test_service box TEXT     shows a yes/no box with the caption "KytTest" and ends with
//                             the answer as its exit code.
//   test_service event ID TEXT  reports the warning ID of the source "KytTest" with the
//                             insertion string text=TEXT; exit code 0 when it was written.
// Started by hand, the dispatcher fails: it traces "test service dispatcher E" and ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/trace.h"
#include "platform/event_log.h"
#include "platform/msgbox.h"
#include "platform/services.h"
#include "platform/utf8.h"

namespace {

std::string g_name;
kyt::os::StatusHandle g_status = kyt::os::kNoStatusHandle;

void Report(std::uint32_t state) {
    kyt::os::ServiceStatus status;
    status.serviceType = kyt::os::kServiceWin32OwnProcess;
    status.currentState = state;
    status.controlsAccepted = state == kyt::os::kServiceRunning
                                  ? kyt::os::kServiceAcceptStop | kyt::os::kServiceAcceptShutdown
                                  : 0;
    kyt::os::Services().SetStatus(g_status, status);
}

void Handler(std::uint32_t control) {
    kyt::WideTrace("test service %s control %u", g_name.c_str(), control);
    if (control == kyt::os::kServiceControlStop || control == kyt::os::kServiceControlShutdown) {
        Report(kyt::os::kServiceStopped);
    } else {
        Report(kyt::os::kServiceRunning);
    }
}

void ServiceMain(const std::vector<std::u16string>& arguments) {
    if (kyt::os::Services().RegisterControlHandler(arguments.at(0), Handler, g_status) !=
        kyt::os::kErrorSuccess) {
        return;
    }
    Report(kyt::os::kServiceRunning);
    kyt::WideTrace("test service %s running", g_name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "box") == 0) {
        return kyt::os::Boxes().Show(0, kyt::os::Utf8ToUtf16(argv[2]), u"KytTest",
                                     kyt::os::kBoxYesNo);
    }
    if (argc == 4 && std::strcmp(argv[1], "event") == 0) {
        const auto id = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
        return kyt::os::EventLogs().Report(u"KytTest", kyt::os::EventLevel::kWarning, id,
                                           {{"text", kyt::os::Utf8ToUtf16(argv[3])}}) ==
                       kyt::os::kErrorSuccess
                   ? 0
                   : 1;
    }
    if (argc != 3 || std::strcmp(argv[1], "serve") != 0) {
        std::fprintf(stderr, "usage: test_service serve NAME | box TEXT | event ID TEXT\n");
        return 2;
    }
    g_name = argv[2];
    kyt::os::WinError error =
        kyt::os::Services().StartDispatcher({{kyt::os::Utf8ToUtf16(g_name), ServiceMain}});
    if (error != kyt::os::kErrorSuccess) {
        kyt::WideTrace("test service dispatcher %u", error);
    }
    return error == kyt::os::kErrorSuccess ? 0 : 1;
}
