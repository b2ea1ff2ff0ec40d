// Reads the plaintext document of config.db by marker search, keeping every value as
// it stands. This is the administrator's view: every task, enabled or not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/config/config_document.h"

namespace kyt {

// The document begins with the root marker (at position 0).
bool HasRootMarker(std::string_view plaintext);

// The text between "<Settings>" and "</Settings>"; empty when missing.
std::string SettingsText(std::string_view plaintext);

// The text between "<Tasks>" and "</Tasks>" cut at every task terminator; each non-empty
// piece is one task. A missing "</Tasks>" yields no tasks.
std::vector<std::string> TaskTexts(std::string_view plaintext);

ConfigSettings ReadSettings(std::string_view settingsText);
ConfigTask ReadTask(std::string_view taskText);

// Settings and all tasks; missing elements read as empty texts.
ConfigDocument ParseConfigDocument(std::string_view plaintext);

}  // namespace kyt
