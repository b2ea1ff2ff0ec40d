// KytGuard.exe, a Windows GUI program. It takes no arguments.
#include <windows.h>

#include "console/program/console_program.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    return kyt::console::RunConsoleProgram(instance);
}
