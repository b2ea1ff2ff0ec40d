// The program entry: context, self-registration, dispatcher.
#include "common/file.h"
#include "common/shell_helpers.h"
#include "common/text.h"
#include "common/trace.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/services.h"
#include "service/ansi_format.h"
#include "service/app_service.h"
#include "service/service_context.h"
#include "service/service_host.h"

namespace kyt {

void SetUpContext(ServiceContext& context) {
    const std::u16string folder = GetModuleFolder();  // ends with "\"
    context.running = true;
    context.lastConfigStamp.clear();
    context.configPath = folder + u"config.db";
    os::Debugger().WriteWide(context.configPath);
    context.logFolder = WideToAnsi(folder) + "Log\\";
    const std::u16string logFolder = AnsiToWide(context.logFolder);
    if (!IsDirectoryPath(logFolder)) {
        os::Files().CreateFolder(logFolder);
    }
    context.link.SetConfigPath(context.configPath);
}

int RunServiceProgram() {
    // Never destroyed: when the dispatcher returns, ServiceMain's thread may still be in
    // the start-up waits, and it uses the context when they end.
    auto* context = new ServiceContext;
    SetCurrentContext(context);
    const std::string programPath = WideToAnsi(GetModulePath());
    SetUpContext(*context);
    const int registered =
        RegisterAppService(programPath, kAppServiceName, kAppServiceName,
                           AnsiPattern(u"Kyt·防篡改系统服务。如果停止，防篡改功能将不能使用。"));
    if (registered == 1) {
        SetRestartOnFailure(kAppServiceName);
        os::Services().StartDispatcher({{u"KytGdSvc", ServiceMain}});
    }
    WideTrace(registered == 0 ? u8"服务注册失败" : u8"服务注册和注册表设置成功");
    context->JoinWorkers();
    return 0;
}

}  // namespace kyt
