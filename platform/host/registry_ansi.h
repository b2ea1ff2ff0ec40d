// The conversions of the registry's A functions: names and string data between the
// system ANSI code page and UTF-16LE, as RegSetValueExA / RegQueryValueExA make them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

bool IsStringType(std::uint32_t type);

std::u16string AnsiNameToWide(std::string_view name);

// ANSI bytes exactly as given (their zeros included) -> UTF-16LE bytes.
std::vector<std::uint8_t> AnsiDataToWide(std::string_view data);
// UTF-16LE bytes (an odd last byte is dropped) -> ANSI bytes, zeros included.
std::string WideDataToAnsi(const std::vector<std::uint8_t>& data);

}  // namespace kyt::os::host
