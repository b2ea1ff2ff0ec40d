#include "service/log_records.h"

#include "common/text.h"
#include "platform/clock.h"
#include "platform/sleep.h"
#include "service/interception.h"
#include "service/json_line.h"
#include "service/log_line.h"
#include "service/process_accounts.h"
#include "service/record_split.h"
#include "service/service_context.h"
#include "service/service_events.h"

namespace kyt {
namespace {

constexpr std::uint32_t kFetchPeriodMs = 500;

}  // namespace

void WriteRecords(std::string_view reply, const DeviceDriveMap& driveMap,
                  const std::string& logFolder, bool jsonLog) {
    const std::vector<std::string> records = SplitRecords(reply);
    if (records.empty()) {
        return;
    }
    ProcessAccounts accounts;
    for (const std::string& record : records) {
        const os::LocalTime now = os::SystemClock().Now();
        const std::optional<Interception> seen = ReadInterception(record, now, accounts, driveMap);
        if (!seen) {
            continue;
        }
        AppendLogLine(logFolder, LogLineOf(*seen), now);
        if (jsonLog) {
            AppendJsonLine(logFolder, now, JsonLineOf(*seen));
        }
        ReportInterception(*seen);
    }
}

int LogRecords(ServiceContext& context) {
    while (context.running) {
        std::string reply;
        if (context.link.FetchRecords(reply) != 0 && !reply.empty()) {
            WriteRecords(reply, context.link.DriveMap(), context.logFolder, context.jsonLog);
        }
        os::Sleeps().Sleep(kFetchPeriodMs);
    }
    return 0;
}

}  // namespace kyt
