// KytGuardSetup.exe, a Windows GUI program. It takes no arguments.
#include <windows.h>

#include "installer/program/setup_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return kyt::installer::RunSetupProgram(instance);
}
