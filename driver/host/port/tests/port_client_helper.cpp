// A client of the host driver's port in a process of its own, through the seam:
//   kyt_port_client_helper INPUT
// connects to "\Kyt_New_FilterPort" on $KYT_HOST_ROOT's machine, sends the bytes of INPUT
// with a 64-byte output buffer, closes the port and prints
// "connect=0xH send=0xH returned=N output=TEXT" (output cut at its first zero).
#include <cstdio>
#include <cstring>

#include "platform/filter_port.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    kyt::os::FilterPorts& ports = kyt::os::Ports();
    kyt::os::PortHandle port = kyt::os::kNoPort;
    const kyt::os::HResult connected = ports.Connect(u"\\Kyt_New_FilterPort", 0, nullptr, 0, port);
    kyt::os::HResult sent = 0xFFFFFFFFu;
    std::uint32_t returned = 0;
    char output[65] = {};
    if (connected == kyt::os::kSOk) {
        sent = ports.Send(port, argv[1], static_cast<std::uint32_t>(std::strlen(argv[1])), output,
                          64, returned);
        ports.Close(port);
    }
    std::printf("connect=0x%08X send=0x%08X returned=%u output=%s\n", connected, sent, returned,
                output);
    return 0;
}
