// A second program for the host-machine tests:
//   hold ROOT PATH         opens PATH for writing without sharing, prints "ready",
//                          keeps it open until its standard input closes
//   trace ROOT COUNT TAG   writes COUNT DebugTrace lines tagged TAG
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/text.h"
#include "common/trace.h"
#include "platform/files.h"
#include "platform/host/machine/machine.h"

namespace {

int Hold(const char* path) {
    std::unique_ptr<kyt::os::File> file;
    kyt::os::OpenMode mode{kyt::os::kAccessWrite, kyt::os::kShareNone,
                           kyt::os::Disposition::kOpenAlways};
    kyt::os::WinError error = kyt::os::Files().Open(kyt::Utf8ToWide(path), mode, file);
    std::printf("%s\n", error == kyt::os::kErrorSuccess ? "ready" : "failed");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return error == kyt::os::kErrorSuccess ? 0 : 1;
}

int Trace(int count, const char* tag) {
    // Long lines with 936 text make an interleaving visible if it ever happens.
    std::string filler(600, static_cast<char>('a' + std::strlen(tag) % 26));
    const std::string chinese = kyt::WideToAnsi(u"拦截记录");
    for (int i = 0; i < count; ++i) {
        kyt::DebugTrace("%s %d %s %s", tag, i, chinese.c_str(), filler.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        return 2;
    }
    kyt::os::host::UseMachineRoot(argv[2]);
    if (std::strcmp(argv[1], "hold") == 0) {
        return Hold(argv[3]);
    }
    if (std::strcmp(argv[1], "trace") == 0 && argc == 5) {
        return Trace(std::atoi(argv[3]), argv[4]);
    }
    return 2;
}
