// Uninstall.exe, a Windows GUI program without a window. It takes no arguments and always
// ends with 0.
#include <windows.h>

#include "uninstaller/uninstall_procedure.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    kyt::uninstaller::RunUninstall();
    return 0;
}
