// The English system message of the Windows error codes the host machine reports.
#pragma once

#include <string>

#include "platform/errors.h"

namespace kyt::kythost {

// "The specified service does not exist as an installed service." for 1060; a generic
// text for a code without a known message.
std::string ErrorText(os::WinError code);

}  // namespace kyt::kythost
