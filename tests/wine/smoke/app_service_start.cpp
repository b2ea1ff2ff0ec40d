// Starts the application service as the installer does after an installation: the
// service program run through the shell ("OPEN", hidden), then the service started.
// Usage: kyt_wine_app_service INSTALL_FOLDER (ANSI)
#include <cstdio>

#include "common/driver_service.h"
#include "common/text.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: kyt_wine_app_service INSTALL_FOLDER\n");
        return 2;
    }
    kyt::StartAppService(kyt::AnsiToWide(argv[1]));
    return 0;
}
