// Services as the registry keeps them: HKLM\SYSTEM\CurrentControlSet\Services\<name>, with
// exactly the values Windows writes ("Type", "Start", "ErrorControl", "ImagePath" as
// REG_EXPAND_SZ, "DisplayName", "Group", "DependOnService"/"DependOnGroup" as REG_MULTI_SZ,
// "ObjectName", "FailureActions" as REG_BINARY) and "DeleteFlag" = 1 once marked for deletion.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/registry/registry.h"
#include "platform/host/scm/scm_types.h"

namespace kyt::hostscm {

// machine64: the processor width of the machine; a 32-bit one has no WOW6432Node view.
hostreg::Registry OpenMachineRegistry(const std::string& root, bool machine64);

// 0 when the service's key exists, 1060 when it does not, else the registry's error (1015
// for a damaged file).
WinError CheckServiceKey(hostreg::Registry& registry, std::u16string_view name);
// The name as the key stores it (the case it was created with); `name` when not found.
std::u16string StoredServiceName(hostreg::Registry& registry, std::u16string_view name);
std::vector<std::u16string> ListServiceNames(hostreg::Registry& registry);
// The same, with the registry's error when it cannot be read (none without a Services key).
WinError ListServices(hostreg::Registry& registry, std::vector<std::u16string>& names);

WinError ReadServiceConfig(hostreg::Registry& registry, std::u16string_view name,
                           ServiceConfig& config);
WinError WriteServiceKey(hostreg::Registry& registry, const ServiceParams& params);
// Whether a service `name` with these dependencies ("+Name" a group) would wait for itself
// through the services registered now; Windows refuses such a list with 1059.
bool DependsOnItself(hostreg::Registry& registry, std::u16string_view name,
                     std::vector<std::u16string> dependencies);
WinError MarkForDelete(hostreg::Registry& registry, std::u16string_view name);
WinError DeleteServiceKey(hostreg::Registry& registry, std::u16string_view name);

WinError ReadFailureActions(hostreg::Registry& registry, std::u16string_view name,
                            FailureActions& actions);
WinError WriteFailureActions(hostreg::Registry& registry, std::u16string_view name,
                             const FailureActionsChange& change);

// HKLM\SYSTEM\CurrentControlSet\Control "ServicesPipeTimeout" (ms), else 30,000: how long a
// started service program has to connect its dispatcher.
std::uint32_t PipeTimeoutMs(hostreg::Registry& registry);

}  // namespace kyt::hostscm
