// config.db as a whole file: written in one piece (replacing what was there) and read
// in one piece, through the utility library's file helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kyt {

// Enciphers the narrow plaintext into the stored form and writes it as the whole file.
bool WriteConfigFile(const std::u16string& path, std::string_view plaintext);

enum class ConfigFileRead {
    Ok,
    NoLength,    // missing, not openable for reading, or 0 bytes long
    NoMemory,    // no buffer for the whole file
    ReadFailed,  // the read itself failed
    EmptyText,   // the file begins with a zero byte
};

// The file's text, up to its first zero byte, read in one piece.
ConfigFileRead ReadConfigFileText(const std::u16string& path, std::string& text);

// The deciphered plaintext; nothing when the file cannot be read or does not decipher
// to a document beginning with the root marker.
std::optional<std::string> ReadConfigFile(const std::u16string& path);

}  // namespace kyt
