#include "service/log_records.h"

#include "common/text.h"
#include "platform/clock.h"
#include "platform/sleep.h"
#include "service/log_line.h"
#include "service/process_accounts.h"
#include "service/record_split.h"
#include "service/service_context.h"

namespace kyt {
namespace {

constexpr std::uint32_t kFetchPeriodMs = 500;

}  // namespace

void WriteRecords(std::string_view reply, const DeviceDriveMap& driveMap,
                  const std::string& logFolder) {
    const std::vector<std::string> records = SplitRecords(reply);
    if (records.empty()) {
        return;
    }
    ProcessAccounts accounts;
    for (const std::string& record : records) {
        const auto line = BuildLogLine(record, os::SystemClock().Now(), accounts, driveMap);
        if (line) {
            AppendLogLine(logFolder, *line);
        }
    }
}

int LogRecords(ServiceContext& context) {
    while (context.running) {
        std::string reply;
        if (context.link.FetchRecords(reply) != 0 && !reply.empty()) {
            WriteRecords(reply, context.link.DriveMap(), context.logFolder);
        }
        os::Sleeps().Sleep(kFetchPeriodMs);
    }
    return 0;
}

}  // namespace kyt
