/*
 * Builds and parses the 16-byte SIDs that stand for Unix users, and finds the real uid of a
 * running process in /proc. The uid from RealUidOfProcess can be passed to UnixUserSid, and
 * ReadSid reverses that encoding.
 */
#include "platform/host/seam/unix_user_sid.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace kyt::os::host {
namespace {

constexpr std::uint8_t kUnixAuthority = 22;
constexpr std::uint32_t kUnixUsers = 1;

void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Starts with the highest byte, so E8 03 00 00 becomes 0x3E8, or 1000. The caller must
        // ensure that four bytes exist at the offset.
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace

std::string UnixUserSid(uid_t uid) {
    std::string sid{1, 2, 0, 0, 0, 0, 0, static_cast<char>(kUnixAuthority)};
    Put32(sid, kUnixUsers);
    Put32(sid, static_cast<std::uint32_t>(uid));
    return sid;
}

SidKind ReadSid(const std::string& sid, uid_t& uid) {
    // A SID has at most 15 sub-authorities and exactly the bytes its count says.
    if (sid.size() < 8 || sid[0] != 1 || static_cast<std::uint8_t>(sid[1]) > 15 ||
        sid.size() != 8 + 4 * static_cast<std::size_t>(sid[1])) {
        return SidKind::kNotASid;
    }
    const bool unixAuthority = sid.compare(2, 6, std::string{0, 0, 0, 0, 0, kUnixAuthority}) == 0;
    if (!unixAuthority || sid[1] != 2 || Get32(sid, 8) != kUnixUsers) {
        return SidKind::kOther;
    }
    uid = static_cast<uid_t>(Get32(sid, 12));
    return SidKind::kUnixUser;
}

std::optional<uid_t> RealUidOfProcess(std::uint32_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            char* end = nullptr;
            // The line lists the real uid before the other ids, and strtoul skips the tab and
            // stops after that first number.
            const unsigned long uid = std::strtoul(line.c_str() + 4, &end, 10);
            if (end == line.c_str() + 4) {
                return std::nullopt;
            }
            return static_cast<uid_t>(uid);
        }
    }
    return std::nullopt;
}

}  // namespace kyt::os::host
