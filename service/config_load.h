// What the service's LoadRuleSet does before its send: read config.db in one piece and
// turn it into the rule-set image, tracing every step that stops it.
#pragma once

#include <memory>
#include <string>

#include "common/config/protection_config.h"
#include "driver/core/wire.h"
#include "service/device_path.h"

namespace kyt {

// Null when nothing is to be sent (the driver then keeps the rules it has). `settings` as
// BuildRuleSetImage fills it.
std::unique_ptr<wire::RuleSetImage> PrepareRuleSet(const std::u16string& configPath,
                                                   const DeviceDriveMap& driveMap,
                                                   ProtectionSettings* settings = nullptr);

}  // namespace kyt
