// Loading and saving a config.db named by a path of this computer (kyttool's own files,
// not a machine's drive paths) as a document, in admin's stored form. A save replaces
// the file as a whole: written beside it under a temporary name and renamed over it,
// so a crash never leaves a half-written config.db for the service.
#pragma once

#include <string>

#include "common/config/config_document.h"
#include "tools/kyttool/commands.h"

namespace kyt::tool {

// The document of the config.db at `path`; false with a one-line reason on stderr.
bool LoadDocument(const std::string& path, Io& io, ConfigDocument& document);

// Enciphers and writes the whole document to `path`; false with a reason on stderr.
bool SaveDocument(const std::string& path, const ConfigDocument& document, Io& io);

// "3" -> 3 for 1 <= N <= count; false otherwise.
bool ParseTaskNumber(const std::string& text, size_t count, size_t& number);

}  // namespace kyt::tool
