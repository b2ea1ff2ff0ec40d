// A program for the module-path tests: prints GetModulePath and GetModuleFolder (UTF-8),
// one per line, on the host machine at ROOT.
//   kyt_shell_probe ROOT
#include <cstdio>

#include "common/shell_helpers.h"
#include "common/text.h"
#include "platform/host/machine/machine.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    kyt::os::host::UseMachineRoot(argv[1]);
    std::printf("%s\n%s\n", kyt::WideToUtf8(kyt::GetModulePath()).c_str(),
                kyt::WideToUtf8(kyt::GetModuleFolder()).c_str());
    return 0;
}
