// Uninstall.exe on the host machine. It takes no arguments and always ends with 0.
#include "platform/host/process/own_image.h"
#include "uninstaller/uninstall_procedure.h"

int main() {
    // It stops the driver whose filter may lie over the drive it runs from.
    kyt::host::KeepOwnImageInMemory();
    kyt::uninstaller::RunUninstall();
    return 0;
}
