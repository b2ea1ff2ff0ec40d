// StartProtection: the driver service registered if missing, the crash guard, the start,
// the connection and the driver's start-up state.
#include "common/config/install_record.h"
#include "common/driver_service.h"
#include "common/service_control.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "common/wow64_redirection.h"
#include "platform/debug_output.h"
#include "platform/sleep.h"
#include "service/ansi_format.h"
#include "service/service_context.h"
#include "service/service_host.h"

namespace kyt {
namespace {

constexpr std::uint32_t kAfterRegistrationMs = 2000;
constexpr std::uint32_t kCrashGuardMinuteMs = 60000;
constexpr int kCrashGuardMinutes = 5;
constexpr std::uint32_t kBeforeConnectMs = 2000;

}  // namespace

std::u16string DriverFilePath() {
    return GetSystemFolder() + u"\\drivers\\" + (IsWow64() ? u"KytGuard64.sys" : u"KytGuard.sys");
}

void StartProtection(ServiceContext& context) {
    if (!ServiceExists(kDriverServiceName)) {
        RegisterDriverService(WideToAnsi(DriverFilePath()), kDriverServiceName, kDriverServiceName,
                              kDriverAltitude);
        os::Sleeps().Sleep(kAfterRegistrationMs);
    }
    if (!ReadStartMarker(context.startMarkerFile)) {
        os::Debugger().WriteAnsi(AnsiPattern(u"上次驱动执行错误 停止5分钟在启动驱动服务"));
        for (int minute = 0; minute < kCrashGuardMinutes; ++minute) {
            os::Sleeps().Sleep(kCrashGuardMinuteMs);
        }
    }
    WriteStartMarker(u"0", context.startMarkerFile);
    const bool started = StartServiceByName(kDriverServiceName);
    os::Sleeps().Sleep(kBeforeConnectMs);
    context.link.Connect();
    if (started) {
        context.link.InitialiseDriver();
    } else {
        // A driver left running by an earlier run keeps its own map; the service still
        // needs one to write drive-letter paths into the log.
        context.link.BuildDriveMap();
    }
}

}  // namespace kyt
