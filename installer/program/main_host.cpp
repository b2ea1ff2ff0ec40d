// KytGuardSetup.exe on the host machine. It takes no arguments.
#include "installer/program/setup_program.h"
#include "platform/resources.h"

int main() {
    return kyt::installer::RunSetupProgram(kyt::os::ProgramResources().OwnModule());
}
