// KytGuardSetup.exe on the host machine. It takes no arguments.
#include "installer/program/setup_program.h"
#include "platform/host/process/own_image.h"
#include "platform/resources.h"

int main() {
    // An upgrade stops the driver whose filter may lie over the drive it runs from; the
    // payload and the code that runs afterwards must stay readable.
    kyt::host::KeepOwnImageInMemory();
    return kyt::installer::RunSetupProgram(kyt::os::ProgramResources().OwnModule());
}
