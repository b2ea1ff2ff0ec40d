// config.db as a document: read through the file seam, and saved as a whole new file
// beside the old one that then replaces it in one step, so the service, which polls
// the file, never reads half of one.
#pragma once

#include <string>
#include <string_view>

#include "common/config/config_document.h"

namespace kyt::admin {

enum class StoreError { None, Missing, Unreadable, NotAConfig, WriteFailed };

// Files past this are refused: a real config.db is a few megabytes at most.
inline constexpr std::size_t kMaxConfigBytes = std::size_t{64} << 20;

// The document of a stored file's bytes (text up to the first zero byte, deciphered
// with the shared key); NotAConfig when empty or not beginning with "<KytGuard>".
StoreError DocumentOfStored(std::string_view bytes, ConfigDocument& out);

// The whole file text of a document: built, padded, enciphered, hexadecimal.
std::string StoredOfDocument(const ConfigDocument& doc);

// The file's stored text, read shared as the service may hold it; for the core's check.
StoreError ReadStoredConfig(const std::u16string& path, std::string& bytes);

// `out` is changed only on success.
StoreError LoadConfig(const std::u16string& path, ConfigDocument& out);

// Written to `path` + ".new", then moved over `path` (a move refused as shared or denied
// is tried again for half a second); the temporary is removed when any step fails, and
// the old file stays as it was.
StoreError SaveConfig(const std::u16string& path, const ConfigDocument& doc);

// One line of English for a message: "config.db is missing".
std::string Describe(StoreError error);

}  // namespace kyt::admin
