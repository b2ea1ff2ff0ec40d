#include "service/interception.h"

#include <vector>

#include "common/text.h"
#include "service/ansi_format.h"
#include "service/process_accounts.h"
#include "service/record_split.h"

namespace kyt {
namespace {

constexpr std::size_t kRecordFields = 6;

}  // namespace

std::optional<Interception> ReadInterception(std::string_view record, const os::LocalTime& time,
                                             ProcessAccounts& accounts,
                                             const DeviceDriveMap& driveMap) {
    std::vector<std::string> fields = SplitRecordFields(record);
    if (fields.size() != kRecordFields) {
        return std::nullopt;
    }
    Interception seen;
    seen.time = time;
    seen.verdict = std::move(fields[0]);
    seen.processIdText = std::move(fields[1]);
    seen.processId = ParseProcessId(seen.processIdText);
    seen.processName = std::move(fields[2]);
    seen.image = ToDrivePath(driveMap, fields[3]);
    seen.operation = std::move(fields[4]);
    seen.path = ToDrivePath(driveMap, fields[5]);
    seen.accountFound = accounts.Find(seen.processId, seen.account);
    if (!seen.accountFound) {
        seen.account = AnsiPattern(u"未知");
    }
    return seen;
}

bool IsRecordedOnly(std::string_view verdict) {
    static const std::string recorded = AnsiPattern(u"未拦截");
    return verdict == recorded;
}

}  // namespace kyt
