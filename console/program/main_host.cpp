// KytGuard.exe on the host machine. It takes no arguments.
#include "console/program/console_program.h"
#include "platform/resources.h"

int main() {
    return kyt::console::RunConsoleProgram(kyt::os::ProgramResources().OwnModule());
}
