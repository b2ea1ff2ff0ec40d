// KytGuard64.sys / KytGuard.sys of the host build: the driver program the host service
// manager runs for the kernel-driver service. Loads, reports the load, unloads at SIGTERM
// (the stop control) and ends.
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "driver/host/host_driver.h"
#include "platform/host/machine/machine.h"
#include "platform/host/scm/driver_client.h"
#include "platform/host/scm/launch_context.h"

int main() {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigaddset(&term, SIGINT);
    // Blocked in every thread, so only sigwait below takes them.
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    // Modes come from the caller, already masked by the kernel.
    umask(0);

    const char* service = std::getenv(kyt::hostscm::kEnvService);
    kyt::hostdrv::LoadOptions options;
    options.root = kyt::os::host::DefaultRoot();
    options.serviceName = service != nullptr && *service != '\0' ? service : "KytGuard";

    kyt::hostdrv::HostDriver driver;
    const std::uint32_t status = driver.Load(options);
    if (status != 0) {
        kyt::hostscm::ReportDriverLoadFailed(status);
        return 1;
    }
    const kyt::hostscm::WinError reported = kyt::hostscm::ReportDriverLoaded(true);
    if (reported != kyt::hostscm::kOk) {
        driver.Unload();
        return static_cast<int>(reported);
    }
    int received = 0;
    sigwait(&term, &received);
    driver.Unload();
    return 0;
}
