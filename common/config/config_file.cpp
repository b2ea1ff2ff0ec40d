/*
 * Moves the configuration between plaintext and its enciphered form on disk. Writing enciphers the
 * text and stores it; reading goes through ReadConfigFileText, which tells the failures apart,
 * then deciphers and accepts the result only if it has the root marker.
 */
#include "common/config/config_file.h"

#include <cstdint>
#include <new>
#include <vector>

#include "common/config/config_reader.h"
#include "common/config/stored_form.h"
#include "common/file.h"

namespace kyt {

bool WriteConfigFile(const std::u16string& path, std::string_view plaintext) {
    const std::string stored = EncipherToText(plaintext);
    // The write takes a 32-bit length, and the cast below would cut a larger size.
    if (stored.size() > UINT32_MAX)
        return false;
    return WriteFileData(path, stored.data(), static_cast<uint32_t>(stored.size()), false);
}

ConfigFileRead ReadConfigFileText(const std::u16string& path, std::string& text) {
    text.clear();
    uint32_t size = GetFileLength(path);
    if (size == 0)
        return ConfigFileRead::NoLength;
    // A 32-bit size_t cannot hold length + 1 for the largest length.
    if (size_t{size} + 1 == 0)
        return ConfigFileRead::NoMemory;
    std::vector<char> buffer;
    try {
        buffer.assign(size_t{size} + 1, '\0');  // the extra zero ends the text
    } catch (const std::bad_alloc&) {
        return ConfigFileRead::NoMemory;
    }
    if (!ReadFileData(path, 0, buffer.data(), size))
        return ConfigFileRead::ReadFailed;
    // Copies up to the first zero byte, so a file that begins with one gives EmptyText although
    // its length is not zero.
    text.assign(buffer.data());
    return text.empty() ? ConfigFileRead::EmptyText : ConfigFileRead::Ok;
}

std::optional<std::string> ReadConfigFile(const std::u16string& path) {
    std::string text;
    if (ReadConfigFileText(path, text) != ConfigFileRead::Ok)
        return std::nullopt;
    std::string plaintext = DecipherFromText(text);
    if (!HasRootMarker(plaintext))
        return std::nullopt;
    return plaintext;
}

}  // namespace kyt
