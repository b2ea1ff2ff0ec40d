#include "platform/host/process/own_image.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace kyt::host {
namespace {

// Raw bytes of whole pages, redzones of globals included; no sanitizer has shadow for them.
__attribute__((no_sanitize("address", "thread"))) void CopyPages(std::uintptr_t start,
                                                                 std::uintptr_t end,
                                                                 const std::string& permissions) {
    if (permissions.size() < 3 || permissions[0] != 'r') {
        return;
    }
    const int original = PROT_READ | (permissions[1] == 'w' ? PROT_WRITE : 0) |
                         (permissions[2] == 'x' ? PROT_EXEC : 0);
    void* address = reinterpret_cast<void*>(start);
    if (mprotect(address, end - start, original | PROT_WRITE) != 0) {
        return;
    }
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    for (std::uintptr_t at = start; at < end; at += page) {
        volatile char* byte = reinterpret_cast<volatile char*>(at);
        *byte = *byte;
    }
    mprotect(address, end - start, original);
}

}  // namespace

void KeepOwnImageInMemory() {
    char self[4096] = {};
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        return;
    }
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.size() < static_cast<std::size_t>(length) ||
            line.compare(line.size() - static_cast<std::size_t>(length),
                         static_cast<std::size_t>(length), self) != 0) {
            continue;
        }
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        char dash = 0;
        std::string permissions;
        std::istringstream fields(line);
        fields >> std::hex >> start >> dash >> end >> permissions;
        CopyPages(start, end, permissions);
    }
}

}  // namespace kyt::host
