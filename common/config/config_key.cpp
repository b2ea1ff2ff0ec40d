/*
 * Exposes the generated key array as a view without copying it.
 */
#include "common/config/config_key.h"

#include "kyt_config_key.h"

namespace kyt {

std::string_view ConfigKey() {
    return std::string_view(kConfigKeyBytes, sizeof kConfigKeyBytes);
}

}  // namespace kyt
