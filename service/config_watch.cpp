#include "service/config_watch.h"

#include <cstdio>

#include "common/config/install_record.h"
#include "common/text.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/sleep.h"
#include "service/config_load.h"
#include "service/service_context.h"

namespace kyt {
namespace {

constexpr std::uint32_t kLoadDelayMs = 500;
constexpr std::uint32_t kPollMs = 1000;

struct Civil {
    long long year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil CivilFromDays(long long days) {
    // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of a counted year.
    days += 719468;
    // An era is 400 years, or 146097 days. The adjustment makes the division round down for
    // negative days too.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0; five of them from there span 153 days.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const unsigned month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the counted year that began the March before, so they take
    // one more.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

}  // namespace

int LoadRuleSet(DriverLink& link, ProtectionSettings* settings) {
    const auto image = PrepareRuleSet(link.ConfigPath(), link.DriveMap(), settings);
    if (image == nullptr) {
        return 0;
    }
    return link.SendCommand(wire::CMD_LOAD_RULE_SET, image.get(),
                            static_cast<std::int32_t>(sizeof *image));
}

std::string FileTimeStamp(std::uint64_t fileTime) {
    constexpr long long kDaysFrom1601To1970 = 134774;
    // A file time counts 100-nanosecond steps, and the fraction of a second is dropped. A file
    // time of 0 gives "1601:01:01_00:00:00".
    const std::uint64_t seconds = fileTime / 10000000u;
    const long long days = static_cast<long long>(seconds / 86400u);
    const unsigned secondOfDay = static_cast<unsigned>(seconds % 86400u);
    const Civil date = CivilFromDays(days - kDaysFrom1601To1970);
    char text[48];
    std::snprintf(text, sizeof text, "%04lld:%02u:%02u_%02u:%02u:%02u", date.year, date.month,
                  date.day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
    return text;
}

bool ConfigChanged(const std::u16string& configPath, std::string& lastStamp) {
    os::FileInfo info;
    const os::WinError error = os::Files().GetInfo(configPath, info);
    if (error != os::kErrorSuccess) {
        os::Debugger().WriteWide(u"GetFileAttributesEx FALSE err = " +
                                 Utf8ToWide(std::to_string(error)));
        return false;
    }
    std::string stamp = FileTimeStamp(info.lastWriteTime);
    if (stamp == lastStamp) {
        return false;
    }
    // Stored before any load is tried, so a load that stops early is not repeated until the stamp
    // changes again.
    lastStamp = std::move(stamp);
    return true;
}

int WatchConfiguration(ServiceContext& context) {
    bool firstPass = true;
    while (context.running) {
        if (ConfigChanged(context.configPath, context.lastConfigStamp)) {
            os::Debugger().WriteWide(u"检查到文件有变化");
            os::Sleeps().Sleep(kLoadDelayMs);
            ProtectionSettings settings;
            settings.jsonLogEnabled = context.jsonLog;
            LoadRuleSet(context.link, &settings);
            context.jsonLog = settings.jsonLogEnabled;
        }
        os::Sleeps().Sleep(kPollMs);
        if (firstPass) {
            WriteStartMarker(u"1", context.startMarkerFile);
            firstPass = false;
        }
    }
    return 0;
}

}  // namespace kyt
