// The conversions of the registry's A functions: names and string data between the
// system ANSI code page and UTF-16LE, as RegSetValueExA / RegQueryValueExA make them.
// Each is false only when the code page is unknown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kyt::os::host {

bool IsStringType(std::uint32_t type);

bool AnsiNameToWide(std::string_view name, std::u16string& wide);

// ANSI bytes exactly as given (their zeros included) -> UTF-16LE bytes.
bool AnsiDataToWide(std::string_view data, std::vector<std::uint8_t>& bytes);
// UTF-16LE bytes (an odd last byte is dropped) -> ANSI bytes, zeros included.
bool WideDataToAnsi(const std::vector<std::uint8_t>& data, std::string& ansi);

}  // namespace kyt::os::host
