// The text of `reg query KEY`: a blank line, the key's path, one aligned line per value
// ("    NAME    REG_TYPE    DATA"), then, after a blank line, the path of each sub-key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"

namespace kyt::hostreg {

// "REG_SZ" and the other type names; an unknown type as "0x" and its hex number.
std::string TypeName(std::uint32_t type);

// DATA as reg query shows it: strings as text (REG_MULTI_SZ items joined by "\0"), DWORD
// and QWORD as "0x" and lower-case hex, everything else as upper-case hex bytes.
std::string DataText(std::uint32_t type, const Bytes& data);

// Dumps `key` (opened with KEY_READ), heading it with `shownPath`, in UTF-8 with LF line ends.
Status DumpKey(Registry& registry, const Key& key, std::u16string_view shownPath, std::string& out);

// `reg query PATH` as a 64-bit program runs it: `PATH` is rooted ("HKLM\SOFTWARE\Kyt"),
// `viewFlags` 0 or KEY_WOW64_32KEY (reg's /reg:32). The heading names the root in full and
// the rest as typed. kFileNotFound for an unknown root or a missing key.
Status DumpPath(Registry& registry, std::u16string_view path, std::uint32_t viewFlags,
                std::string& out);

}  // namespace kyt::hostreg
