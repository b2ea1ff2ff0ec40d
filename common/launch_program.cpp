// Starting a program or a batch file in a console of its own.
#include <memory>

#include "common/process_helpers.h"
#include "common/trace.h"

namespace kyt {

bool LaunchProgram(const std::u16string& path) {
    std::unique_ptr<os::Process> started;
    os::WinError error = os::SystemProcesses().StartInNewConsole(path, started);
    if (error != os::kErrorSuccess) {
        WideTrace("执行失败 %d", static_cast<int>(error));
        return false;
    }
    return true;  // the handle closes here; the program runs on
}

}  // namespace kyt
