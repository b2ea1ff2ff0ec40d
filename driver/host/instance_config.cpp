/*
 * Looks up two registry strings in turn, because the first one names the subkey that holds the
 * second. A lookup that fails gives an empty string instead of an error, and each empty string is
 * then replaced by its own default. A missing key or value is therefore no failure for the caller.
 */
#include "driver/host/instance_config.h"

#include "platform/host/registry/registry.h"
#include "platform/host/registry/value_data.h"
#include "platform/host/scm/service_keys.h"
#include "platform/host/text/text_codec.h"

namespace kyt::hostdrv {
namespace {

constexpr char kDefaultAltitude[] = "370020";

std::u16string StringValue(hostreg::Registry& registry, const std::u16string& path,
                           const std::u16string& name) {
    hostreg::Key key;
    if (registry.OpenKey(hostreg::RootKey(hostreg::Hive::LocalMachine, false), path,
                         hostreg::kKeyRead, key) != hostreg::kOk) {
        return {};
    }
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The first query passes no buffer and only learns the size, which the second one then fills.
    // An empty value stops here and counts as missing.
    if (registry.QueryValue(key, name, &type, nullptr, &size) != hostreg::kOk || size == 0) {
        return {};
    }
    hostreg::Bytes data(size);
    if (registry.QueryValue(key, name, &type, data.data(), &size) != hostreg::kOk) {
        return {};
    }
    return hostreg::SzText(data);
}

}  // namespace

InstanceConfig ReadInstanceConfig(const std::string& root, const std::string& serviceName,
                                  bool machine64) {
    hostreg::Registry registry = hostscm::OpenMachineRegistry(root, machine64);
    const std::u16string instances =
        u"SYSTEM\\CurrentControlSet\\Services\\" + host::Utf8ToUtf16(serviceName) + u"\\Instances";
    std::u16string name = StringValue(registry, instances, u"DefaultInstance");
    // Without an instance name there is no subkey to open. A name without an altitude keeps its
    // name and takes only the default altitude.
    std::u16string altitude = name.empty()
                                  ? std::u16string()
                                  : StringValue(registry, instances + u"\\" + name, u"Altitude");
    InstanceConfig config;
    config.instanceName = name.empty() ? serviceName + " Instance" : host::Utf16ToUtf8(name);
    config.altitude = altitude.empty() ? kDefaultAltitude : host::Utf16ToUtf8(altitude);
    return config;
}

}  // namespace kyt::hostdrv
