// The status block of `sc query`, as Windows' sc.exe prints it.
#pragma once

#include <string>

#include "platform/services.h"

namespace kyt::kythost {

std::string ServiceStatusText(const std::string& name, const os::ServiceStatus& status);

}  // namespace kyt::kythost
