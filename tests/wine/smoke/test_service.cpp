// The services smoke program's own service: reports running when the manager starts it
// and stopped on a stop control. Started by hand, the dispatcher refuses at once (1063).
#include <cstdio>

#include "common/trace.h"
#include "platform/services.h"

namespace {

namespace os = kyt::os;

os::StatusHandle g_status = os::kNoStatusHandle;

os::ServiceStatus StatusOf(std::uint32_t state) {
    os::ServiceStatus status;
    status.serviceType = os::kServiceWin32OwnProcess;
    status.currentState = state;
    status.controlsAccepted = os::kServiceAcceptStop;
    return status;
}

void Handler(std::uint32_t control) {
    const std::uint32_t state =
        control == os::kServiceControlStop ? os::kServiceStopped : os::kServiceRunning;
    kyt::WideTrace("KytWineTestSvc control %u", static_cast<unsigned>(control));
    os::Services().SetStatus(g_status, StatusOf(state));
}

void Main(const std::vector<std::u16string>&) {
    if (os::Services().RegisterControlHandler(u"KytWineTestSvc", Handler, g_status) !=
        os::kErrorSuccess) {
        return;
    }
    os::Services().SetStatus(g_status, StatusOf(os::kServiceRunning));
}

}  // namespace

int main() {
    const os::WinError error = os::Services().StartDispatcher({{u"KytWineTestSvc", Main}});
    std::printf("dispatcher: %u\n", static_cast<unsigned>(error));
    return error == os::kErrorSuccess ? 0 : 1;
}
