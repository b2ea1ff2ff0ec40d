// config.db to the driver: the modification stamp polled once a second, and the whole
// rule set sent again when it changes.
#pragma once

#include <cstdint>
#include <string>

namespace kyt {

class DriverLink;
struct ServiceContext;

// Reads the link's config.db, builds the rule-set image and sends it as command 0: the
// send's result, or 0 when the reading stopped before it.
int LoadRuleSet(DriverLink& link);

// FILETIME (UTC, no conversion to local time) as "%04d:%02d:%02d_%02d:%02d:%02d".
std::string FileTimeStamp(std::uint64_t fileTime);

// Whether config.db's last-write stamp differs from `lastStamp`, which then takes it.
// "GetFileAttributesEx FALSE err = %d" when the time cannot be read.
bool ConfigChanged(const std::u16string& configPath, std::string& lastStamp);

// The watcher thread: until the running flag clears, a changed file is loaded half a
// second after it is seen, then one second's pause; SYSOK "1" after the first pass.
int WatchConfiguration(ServiceContext& context);

}  // namespace kyt
