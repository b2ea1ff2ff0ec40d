// Stands in, in the installer's tests only, for the programs that are not built yet (the
// console KytGuard.exe, Uninstall.exe) and for version 2.0.0.0's service program: it
// names itself on the debugger output and ends.
#include "common/shell_helpers.h"
#include "common/text.h"
#include "common/trace.h"

int main() {
    kyt::WideTrace("installer stub started: %s", kyt::WideToUtf8(kyt::GetModulePath()).c_str());
    return 0;
}
