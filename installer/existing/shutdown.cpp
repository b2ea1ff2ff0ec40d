/*
 * Ends the console first, then stops the driver service and the application service, waits once
 * for them, and deletes the files last, because Windows does not delete the image of a running
 * program. No result is looked at, so a file that stays behind does not end the takeover.
 */
#include "installer/existing/shutdown.h"

#include "common/process_helpers.h"
#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "common/wow64_redirection.h"
#include "installer/payload/driver_placement.h"
#include "installer/product.h"
#include "platform/files.h"
#include "platform/sleep.h"

namespace kyt::installer {
namespace {

constexpr std::uint32_t kStopWaitMs = 2000;

void DeleteDriverFile() {
    const bool wow64 = IsWow64();
    Wow64FsRedirection redirection;
    // In a 32-bit process System32 leads to SysWOW64, so the 64-bit driver is reached with
    // redirection off.
    if (wow64) {
        redirection.Init();
        redirection.Disable();
    }
    os::Files().RemoveFile(GetSystemFolder() + u"\\drivers\\" + DriverFileName(wow64));
    if (wow64) {
        redirection.Revert();
    }
    redirection.Free();
}

}  // namespace

bool ShutDownInstallation(const std::u16string& installDir) {
    KillProcessByName(std::u16string(kConsoleImageName));
    StopServiceByName(kDriverServiceName);
    StopServiceByName(kAppServiceName);
    os::Sleeps().Sleep(kStopWaitMs);
    // These names start with a backslash, so `installDir` comes without one at its end.
    for (std::u16string_view file : {kConsoleFile, kServiceFile, kUninstallerFile}) {
        os::Files().RemoveFile(installDir + std::u16string(file));
    }
    DeleteDriverFile();
    return true;
}

}  // namespace kyt::installer
