// Registers a driver file as the minifilter service "KytGuard" with the product's own
// routine (the installer's and the service's), for the driver cases.
// Usage: kyt_wine_register_driver IMAGE_PATH
#include <cstdio>
#include <string>

#include "common/driver_service.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::printf("usage: kyt_wine_register_driver IMAGE_PATH\n");
        return 2;
    }
    const bool registered = kyt::RegisterDriverService(argv[1], "KytGuard", "KytGuard", "370020");
    std::printf("registered %d\n", registered ? 1 : 0);
    return registered ? 0 : 1;
}
