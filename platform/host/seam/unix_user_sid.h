// A host user as a Windows SID: S-1-22-1-<uid>, the form Samba gives Unix users, in the
// binary layout of a SID (revision 1, two sub-authorities, authority 22 big-endian,
// sub-authorities little-endian).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kyt::os::host {

std::string UnixUserSid(uid_t uid);

enum class SidKind { kNotASid, kUnixUser, kOther };
// What the bytes are; `uid` is set for a Unix user.
SidKind ReadSid(const std::string& sid, uid_t& uid);

// The real uid of a process ("Uid:" of /proc/PID/status); none once it has ended.
std::optional<uid_t> RealUidOfProcess(std::uint32_t pid);

}  // namespace kyt::os::host
