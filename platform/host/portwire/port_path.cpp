/*
 * Derives a port's socket file path from the machine root and the port name, escaping the name
 * byte by byte after its conversion to UTF-8.
 */
#include "platform/host/portwire/port_path.h"

#include "platform/utf8.h"

namespace kyt::hostport {
namespace {

bool KeptAsIs(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// "\My.Port" becomes "my%2Eport.port". A '%' in the name is escaped too, so it cannot be mistaken
// for an escape written here.
std::string FileNameOf(std::u16string_view portName) {
    if (!portName.empty() && portName.front() == u'\\') {
        portName.remove_prefix(1);
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string file;
    for (const char byte : os::Utf16ToUtf8(portName)) {
        // A plain char may be negative, and shifting it would index kHex out of range.
        auto c = static_cast<unsigned char>(byte);
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<unsigned char>(c - 'A' + 'a');
        }
        if (KeptAsIs(c)) {
            file += static_cast<char>(c);
        } else {
            file += '%';
            file += kHex[c >> 4];
            file += kHex[c & 15];
        }
    }
    return file + ".port";
}

}  // namespace

std::string PortFolder(const std::string& machineRoot) {
    return machineRoot + "/run/ports";
}

std::string PortSocketFile(const std::string& machineRoot, std::u16string_view portName) {
    return PortFolder(machineRoot) + "/" + FileNameOf(portName);
}

}  // namespace kyt::hostport
