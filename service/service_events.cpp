#include "service/service_events.h"

#include "common/config/config_document.h"
#include "common/event_source.h"
#include "common/text.h"
#include "common/text_936_strict.h"

namespace kyt {
namespace {

void Report(os::EventLevel level, std::uint32_t id, const std::vector<os::EventField>& fields) {
    // Nothing to do when it fails: the day's log holds the interception all the same.
    os::EventLogs().Report(kEventSourceName, level, id, fields);
}

}  // namespace

std::uint32_t EventIdOf(const Interception& seen) {
    return IsRecordedOnly(seen.verdict) ? kEventRecorded : kEventRefused;
}

std::vector<os::EventField> InterceptionFields(const Interception& seen) {
    return {
        {"verdict", Decode936Strict(seen.verdict)},
        {"pid", Utf8ToWide(std::to_string(seen.processId)), true},
        {"process", Decode936Strict(seen.processName)},
        {"image", Decode936Strict(seen.image)},
        {"operation", Decode936Strict(seen.operation)},
        {"path", Decode936Strict(seen.path)},
        {"account", Decode936Strict(seen.account)},
    };
}

void ReportInterception(const Interception& seen) {
    const std::uint32_t id = EventIdOf(seen);
    Report(id == kEventRecorded ? os::EventLevel::kInformation : os::EventLevel::kWarning, id,
           InterceptionFields(seen));
}

void ReportProtectionStarted() {
    Report(os::EventLevel::kInformation, kEventProtectionStarted,
           {{"version", Utf8ToWide(kProductVersion)}});
}

void ReportProtectionStopped(bool shutdown) {
    Report(os::EventLevel::kWarning, kEventProtectionStopped,
           {{"reason", shutdown ? u"系统关机" : u"服务停止"}});
}

}  // namespace kyt
