// Everything the first screen shows, read in one go: the two services and config.db.
#pragma once

#include <string>

#include "console/state/config_view.h"
#include "console/state/service_state.h"
#include "platform/clock.h"

namespace kyt::console {

// The application service as it registers itself, and the driver service.
inline constexpr char kAppServiceName[] = "KytGdSvc";
inline constexpr char kDriverServiceName[] = "KytGuard";
inline constexpr char16_t kConfigFileName[] = u"config.db";

struct ConsoleSnapshot {
    ServiceReading service;
    ServiceReading driver;
    ConfigView config;
    os::LocalTime takenAt;
};

// The configuration of the installation this program belongs to: config.db in the folder
// of its own program file.
std::u16string OwnConfigPath();

ConsoleSnapshot TakeSnapshot(const std::u16string& configPath);

}  // namespace kyt::console
