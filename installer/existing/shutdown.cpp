#include "installer/existing/shutdown.h"

#include "common/process_helpers.h"
#include "common/service_control.h"
#include "installer/product.h"
#include "platform/sleep.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kStopWaitMs = 2000;

}  // namespace

bool ShutDownInstallation() {
    KillProcessByName(std::u16string(kConsoleImageName));
    StopServiceByName(kDriverServiceName);
    StopServiceByName(kAppServiceName);
    os::Sleeps().Sleep(kStopWaitMs);
    return true;
}

}  // namespace kyt::installer
