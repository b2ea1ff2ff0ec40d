// The instance the host Filter Manager attaches, from the driver service's registry key:
// Services\<name>\Instances "DefaultInstance" and that instance's "Altitude".
#pragma once

#include <string>

namespace kyt::hostdrv {

struct InstanceConfig {
    std::string instanceName;
    std::string altitude;
};

// A service key without Instances (a service made by hand) gets the product's own
// "<name> Instance" at altitude "370020".
InstanceConfig ReadInstanceConfig(const std::string& root, const std::string& serviceName,
                                  bool machine64);

}  // namespace kyt::hostdrv
