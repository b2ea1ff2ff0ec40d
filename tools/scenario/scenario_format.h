// Output lines of the scenario runner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kyt::tool::scenario {

// "status 0x%08X".
std::string StatusText(uint32_t status);

// The records of a command 2 reply, each up to and including "{#}", converted
// from code page 936 to UTF-8. Bytes after the last "{#}" (none in a well-formed
// reply) make a last line of their own, so nothing handed out stays hidden.
std::vector<std::string> RecordLines(const uint8_t* reply, size_t length);

}  // namespace kyt::tool::scenario
