// Uninstall.exe on the host machine. It takes no arguments and always ends with 0.
#include "uninstaller/uninstall_procedure.h"

int main() {
    kyt::uninstaller::RunUninstall();
    return 0;
}
