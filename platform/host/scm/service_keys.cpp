/*
 * Translates between a service's configuration and the values of its key under the machine's
 * Services path. Reads open the key and go through QueryBytes to small typed helpers, which give a
 * default when a value cannot be read, so an incomplete key still yields a configuration. Writes
 * stop at the first error and return it. Deletion comes in two forms: a DeleteFlag value, which
 * ReadServiceConfig reports, and removal of the whole key. No lock is taken here, so a caller
 * whose check and write belong together must hold one around both.
 */
#include "platform/host/scm/service_keys.h"

#include "platform/host/registry/upcase.h"
#include "platform/host/registry/value_data.h"
#include "platform/host/scm/failure_actions.h"

namespace kyt::hostscm {
namespace {

using hostreg::Bytes;
using hostreg::Key;
using hostreg::Registry;

constexpr char16_t kServicesPath[] = u"SYSTEM\\CurrentControlSet\\Services";
constexpr std::uint32_t kDefaultPipeTimeoutMs = 30000;

Key Machine() {
    return hostreg::RootKey(hostreg::Hive::LocalMachine, false);
}

std::u16string ServicePath(std::u16string_view name) {
    return std::u16string(kServicesPath) + u"\\" + std::u16string(name);
}

WinError OpenService(Registry& registry, std::u16string_view name, std::uint32_t sam, Key& key) {
    // A separator would lead to a subkey, as in Name\Parameters, and not to a service, so such a
    // name counts as absent and the registry is not asked.
    if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos) {
        return kErrServiceDoesNotExist;
    }
    const WinError error = registry.OpenKey(Machine(), ServicePath(name), sam, key);
    return error == hostreg::kFileNotFound ? kErrServiceDoesNotExist : error;
}

bool QueryBytes(Registry& registry, const Key& key, std::u16string_view value, std::uint32_t& type,
                Bytes& data) {
    std::uint32_t size = 0;
    // The first call has no buffer and only learns the size; the second fetches the bytes. If
    // either fails the result is false, and the callers use their defaults.
    if (registry.QueryValue(key, value, &type, nullptr, &size) != hostreg::kOk) {
        return false;
    }
    data.resize(size);
    return registry.QueryValue(key, value, &type, data.data(), &size) == hostreg::kOk;
}

std::uint32_t QueryDword(Registry& registry, const Key& key, std::u16string_view value,
                         std::uint32_t fallback) {
    std::uint32_t type = 0;
    Bytes data;
    // A value of another type or length counts as missing, so a Start stored as text gives the
    // fallback.
    if (!QueryBytes(registry, key, value, type, data) || type != hostreg::kRegDword ||
        data.size() != 4) {
        return fallback;
    }
    // The lowest byte comes first: 10 27 00 00 (hex) gives 0x2710 = 10000. The casts keep the
    // shift by 24 in unsigned arithmetic.
    return static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
           static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
}

std::u16string QueryText(Registry& registry, const Key& key, std::u16string_view value) {
    std::uint32_t type = 0;
    Bytes data;
    // The type is not tested, so the plain texts and the expandable ImagePath are read alike. A
    // missing value and an empty text look the same to the caller.
    return QueryBytes(registry, key, value, type, data) ? hostreg::SzText(data) : u"";
}

std::vector<std::u16string> QueryList(Registry& registry, const Key& key,
                                      std::u16string_view value) {
    std::uint32_t type = 0;
    Bytes data;
    return QueryBytes(registry, key, value, type, data) ? hostreg::MultiSzItems(data)
                                                        : std::vector<std::u16string>{};
}

WinError Set(Registry& registry, const Key& key, std::u16string_view value, std::uint32_t type,
             const Bytes& data) {
    return registry.SetValue(key, value, type, data.data(),
                             static_cast<std::uint32_t>(data.size()));
}

WinError SetText(Registry& registry, const Key& key, std::u16string_view value,
                 std::u16string_view text) {
    return Set(registry, key, value, hostreg::kRegSz, hostreg::SzBytes(text));
}

// "" removes the value; nullopt keeps it.
WinError ChangeText(Registry& registry, const Key& key, std::u16string_view value,
                    const std::optional<std::u16string>& text) {
    if (!text) {
        return kOk;
    }
    if (text->empty()) {
        const WinError error = registry.DeleteValue(key, value);
        // Removing a value that is not there counts as success, so the same change can be applied
        // twice.
        return error == hostreg::kFileNotFound ? kOk : error;
    }
    return SetText(registry, key, value, *text);
}

// Splits one list into two values: {"A", "+G", "B"} stores A and B in DependOnService and G,
// without its plus, in DependOnGroup. ReadServiceConfig joins them with the services first, giving
// A, B, +G, so the order between services and groups is not kept.
WinError WriteDependencies(Registry& registry, const Key& key,
                           const std::vector<std::u16string>& dependencies) {
    std::vector<std::u16string> services;
    std::vector<std::u16string> groups;
    for (const std::u16string& item : dependencies) {
        if (!item.empty() && item[0] == u'+') {
            groups.push_back(item.substr(1));
        } else if (!item.empty()) {
            services.push_back(item);
        }
    }
    WinError error = kOk;
    // An empty list writes no value at all, and reading then gives an empty list again.
    if (!services.empty()) {
        error = Set(registry, key, u"DependOnService", hostreg::kRegMultiSz,
                    hostreg::MultiSzBytes(services));
    }
    if (error == kOk && !groups.empty()) {
        error = Set(registry, key, u"DependOnGroup", hostreg::kRegMultiSz,
                    hostreg::MultiSzBytes(groups));
    }
    return error;
}

WinError WriteValues(Registry& registry, const Key& key, const ServiceParams& p) {
    WinError error =
        Set(registry, key, u"Type", hostreg::kRegDword, hostreg::DwordBytes(p.serviceType));
    if (error == kOk) {
        error = Set(registry, key, u"Start", hostreg::kRegDword, hostreg::DwordBytes(p.startType));
    }
    if (error == kOk) {
        error = Set(registry, key, u"ErrorControl", hostreg::kRegDword,
                    hostreg::DwordBytes(p.errorControl));
    }
    // Stored as the expandable type, which is how Windows marks a text that may hold %VARIABLE%
    // parts.
    if (error == kOk) {
        error =
            Set(registry, key, u"ImagePath", hostreg::kRegExpandSz, hostreg::SzBytes(p.imagePath));
    }
    if (error == kOk && !p.displayName.empty()) {
        error = SetText(registry, key, u"DisplayName", p.displayName);
    }
    if (error == kOk && !p.loadOrderGroup.empty()) {
        error = SetText(registry, key, u"Group", p.loadOrderGroup);
    }
    if (error == kOk) {
        error = WriteDependencies(registry, key, p.dependencies);
    }
    // An own-process service always gets an account value, while a driver gets one only when the
    // caller named it.
    const bool ownProcess = p.serviceType == kWin32OwnProcess;
    if (error == kOk && (ownProcess || !p.startName.empty())) {
        error = SetText(registry, key, u"ObjectName",
                        p.startName.empty() ? u"LocalSystem" : std::u16string_view(p.startName));
    }
    return error;
}

}  // namespace

hostreg::Registry OpenMachineRegistry(const std::string& root, bool machine64) {
    return Registry(Registry::FileUnderRoot(root),
                    hostreg::RegistryOptions{machine64, hostreg::kMaxServiceKeyNameChars});
}

WinError CheckServiceKey(Registry& registry, std::u16string_view name) {
    Key key;
    return OpenService(registry, name, hostreg::kKeyRead, key);
}

WinError ListServices(Registry& registry, std::vector<std::u16string>& names) {
    names.clear();
    Key services;
    WinError error = registry.OpenKey(Machine(), kServicesPath, hostreg::kKeyRead, services);
    // A registry without the Services key simply has no services, so this is kOk with an empty
    // list.
    if (error != hostreg::kOk) {
        return error == hostreg::kFileNotFound ? kOk : error;
    }
    std::u16string name;
    std::uint32_t i = 0;
    while ((error = registry.EnumKey(services, i, name)) == hostreg::kOk) {
        names.push_back(name);
        ++i;
    }
    // Running out of entries is the normal end of the loop. On another error `names` still holds
    // the entries read before it.
    return error == hostreg::kNoMoreItems ? kOk : error;
}

// Drops the error, so the result may be empty or partial; use ListServices where that matters.
std::vector<std::u16string> ListServiceNames(Registry& registry) {
    std::vector<std::u16string> names;
    ListServices(registry, names);
    return names;
}

// Walks the whole list, because opening a key by name does not tell how the name is spelled there.
// Without a match the caller's spelling is returned.
std::u16string StoredServiceName(Registry& registry, std::u16string_view name) {
    for (const std::u16string& stored : ListServiceNames(registry)) {
        if (hostreg::NamesEqual(stored, name)) {
            return stored;
        }
    }
    return std::u16string(name);
}

// `config` stays untouched when the key cannot be opened. After that the call succeeds whatever
// values are missing.
WinError ReadServiceConfig(Registry& registry, std::u16string_view name, ServiceConfig& config) {
    Key key;
    const WinError error = OpenService(registry, name, hostreg::kKeyRead, key);
    if (error != kOk) {
        return error;
    }
    config.serviceType = QueryDword(registry, key, u"Type", 0);
    // The default is demand start, since 0 would turn a missing value into boot start.
    config.startType = QueryDword(registry, key, u"Start", kDemandStart);
    config.errorControl = QueryDword(registry, key, u"ErrorControl", 1);
    config.imagePath = QueryText(registry, key, u"ImagePath");
    config.loadOrderGroup = QueryText(registry, key, u"Group");
    config.dependencies = QueryList(registry, key, u"DependOnService");
    // The plus is put back so that DependsOnItself and other readers can tell groups from
    // services.
    for (const std::u16string& group : QueryList(registry, key, u"DependOnGroup")) {
        config.dependencies.push_back(u"+" + group);
    }
    config.startName = QueryText(registry, key, u"ObjectName");
    config.displayName = QueryText(registry, key, u"DisplayName");
    if (config.displayName.empty()) {
        config.displayName = std::u16string(name);
    }
    // Only a DWORD of exactly 1 counts as the mark.
    config.markedForDelete = QueryDword(registry, key, u"DeleteFlag", 0) == 1;
    return kOk;
}

// The name goes into the path unchecked, so the caller must have validated it, as CreateService
// does through CheckParams. A key that already exists is opened and its values overwritten.
WinError WriteServiceKey(Registry& registry, const ServiceParams& params) {
    Key key;
    hostreg::Disposition disposition{};
    WinError error = registry.CreateKey(Machine(), ServicePath(params.name), hostreg::kKeyAllAccess,
                                        key, &disposition);
    if (error != kOk) {
        return error;
    }
    error = WriteValues(registry, key, params);
    // A half-written new key would show up as a service, so it is taken away again. A key that was
    // there before the call is never removed.
    if (error != kOk && disposition == hostreg::Disposition::CreatedNewKey) {
        registry.DeleteTree(Machine(), ServicePath(params.name));
    }
    return error;
}

// Follows the dependencies through the registry, with `pending`, a copy of the caller's list, as a
// stack. For a new A that needs B, where B needs C and C needs A, the stack goes {B}, {C}, {A},
// and the last one matches. The new service needs no key for this.
bool DependsOnItself(hostreg::Registry& registry, std::u16string_view name,
                     std::vector<std::u16string> pending) {
    std::vector<std::u16string> seen;
    while (!pending.empty()) {
        const std::u16string next = std::move(pending.back());
        pending.pop_back();
        if (next.empty() || next[0] == u'+') {
            continue;  // groups are not followed
        }
        if (hostreg::NamesEqual(next, name)) {
            return true;
        }
        // Without `seen`, a loop among other services, such as B and C needing each other, would
        // never end. A dependency whose key cannot be read adds nothing, and that branch stops
        // there.
        bool known = false;
        for (const std::u16string& s : seen) {
            known = known || hostreg::NamesEqual(s, next);
        }
        ServiceConfig config;
        if (!known && ReadServiceConfig(registry, next, config) == kOk) {
            seen.push_back(next);
            pending.insert(pending.end(), config.dependencies.begin(), config.dependencies.end());
        }
    }
    return false;
}

WinError MarkForDelete(Registry& registry, std::u16string_view name) {
    Key key;
    const WinError error = OpenService(registry, name, hostreg::kKeyAllAccess, key);
    // The other values stay, so a service that is still running can be queried until it is
    // removed.
    return error != kOk
               ? error
               : Set(registry, key, u"DeleteFlag", hostreg::kRegDword, hostreg::DwordBytes(1));
}

WinError DeleteServiceKey(Registry& registry, std::u16string_view name) {
    // Keeps the tree removal to one whole service: an empty name would leave a path ending at
    // Services itself, and a separator would aim at a part of some service.
    if (name.empty() || name.find_first_of(u"\\/") != std::u16string_view::npos) {
        return kErrServiceDoesNotExist;
    }
    const WinError error = registry.DeleteTree(Machine(), ServicePath(name));
    return error == hostreg::kFileNotFound ? kErrServiceDoesNotExist : error;
}

WinError ReadFailureActions(Registry& registry, std::u16string_view name, FailureActions& actions) {
    Key key;
    WinError error = OpenService(registry, name, hostreg::kKeyRead, key);
    if (error != kOk) {
        return error;
    }
    actions = FailureActions{};
    std::uint32_t type = 0;
    Bytes data;
    // Data that does not decode is replaced by the empty defaults, so nothing half-decoded is
    // returned. The two texts are read after this and are kept either way.
    if (QueryBytes(registry, key, u"FailureActions", type, data) && type == hostreg::kRegBinary &&
        !DecodeFailureActions(data, actions.resetPeriodSeconds, actions.actions)) {
        actions = FailureActions{};
    }
    actions.rebootMessage = QueryText(registry, key, u"RebootMessage");
    actions.command = QueryText(registry, key, u"FailureCommand");
    return kOk;
}

WinError WriteFailureActions(Registry& registry, std::u16string_view name,
                             const FailureActionsChange& change) {
    Key key;
    WinError error = OpenService(registry, name, hostreg::kKeyAllAccess, key);
    // The reset period shares one value with the action list, so a change without a list leaves
    // both as stored. An empty list is still written, with its period.
    if (error == kOk && change.actions) {
        error = Set(registry, key, u"FailureActions", hostreg::kRegBinary,
                    EncodeFailureActions(change.resetPeriodSeconds, *change.actions));
    }
    if (error == kOk) {
        error = ChangeText(registry, key, u"RebootMessage", change.rebootMessage);
    }
    // The values are written one after another without going back: if this one fails, the actions
    // and the message written before it stay.
    return error == kOk ? ChangeText(registry, key, u"FailureCommand", change.command) : error;
}

std::uint32_t PipeTimeoutMs(Registry& registry) {
    Key control;
    if (registry.OpenKey(Machine(), u"SYSTEM\\CurrentControlSet\\Control", hostreg::kKeyRead,
                         control) != hostreg::kOk) {
        return kDefaultPipeTimeoutMs;
    }
    const std::uint32_t value = QueryDword(registry, control, u"ServicesPipeTimeout", 0);
    // A missing value and a stored 0 both arrive here as 0 and give 30000 ms; a stored 60000 is
    // returned as it is.
    return value == 0 ? kDefaultPipeTimeoutMs : value;
}

}  // namespace kyt::hostscm
