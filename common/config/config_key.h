// The configuration key of config.db, shared by installer, service and console. It is a
// build setting (KYT_CONFIG_KEY), generated into the build tree, never a source literal.
#pragma once

#include <string_view>

namespace kyt {

std::string_view ConfigKey();

}  // namespace kyt
