// config.db to the driver: the modification stamp polled once a second, and the whole
// rule set sent again when it changes.
#pragma once

#include <cstdint>
#include <string>

#include "common/config/protection_config.h"

namespace kyt {

class DriverLink;
struct ServiceContext;

// Reads the link's config.db, builds the rule-set image and sends it as command 0: the
// send's result, or 0 when the reading stopped before it. `settings`, when given,
// receives the settings read whenever an image was built, whether or not the send went.
int LoadRuleSet(DriverLink& link, ProtectionSettings* settings = nullptr);

// FILETIME (UTC, no conversion to local time) as "%04d:%02d:%02d_%02d:%02d:%02d".
std::string FileTimeStamp(std::uint64_t fileTime);

// Whether config.db's last-write stamp differs from `lastStamp`, which then takes it.
// "GetFileAttributesEx FALSE err = %d" when the time cannot be read.
bool ConfigChanged(const std::u16string& configPath, std::string& lastStamp);

// The watcher thread: until the running flag clears, a changed file is loaded half a
// second after it is seen, then one second's pause; SYSOK "1" after the first pass. A
// file that gives an image also sets the context's JsonLog switch; one that does not
// leaves it as it was, as the driver keeps its rules.
int WatchConfiguration(ServiceContext& context);

}  // namespace kyt
