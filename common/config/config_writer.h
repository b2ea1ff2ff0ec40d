// Writes the plaintext document of config.db in the form the installer writes it:
// one line, no whitespace, the root element left unclosed, every task followed by the
// task terminator. Values go in exactly as they are; an empty JsonLog is left out.
#pragma once

#include <string>

#include "common/config/config_document.h"

namespace kyt {

std::string BuildConfigDocument(const ConfigDocument& document);

// One task without its terminator: the nine leading elements always (Audit only when it
// is not empty); SubPath and the six allowances only when SubPath is not empty.
std::string BuildTaskText(const ConfigTask& task);

}  // namespace kyt
