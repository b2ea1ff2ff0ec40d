// The clock: system time (i686 asks for it, x86_64 reads the shared user data
// page), local time by the time zone bias, time fields, and the i686 IRQL read.
#include "tools/kernelrun/model/clock.h"

#include "tools/kernelrun/model/hooks.h"
#include "tools/kernelrun/model/irql.h"
#include "tools/kernelrun/model/machine.h"

namespace kyt::kernelrun {
namespace {

constexpr int64_t kTicksPerSecond = 10000000;
constexpr int64_t kSecondsPerDay = 86400;

bool ReadTime(Machine& m, uint64_t address, int64_t* value, const char* routine) {
    return m.CheckedRead(address, value, 8, routine);
}

void KeQuerySystemTime(Machine& m, ImportCall& call) {
    m.CheckedWrite(call.Arg(0), &m.kernel.systemTime, 8, "KeQuerySystemTime");
}

void ExSystemTimeToLocalTime(Machine& m, ImportCall& call) {
    int64_t system = 0;
    if (!ReadTime(m, call.Arg(0), &system, "ExSystemTimeToLocalTime"))
        return;
    // The bias is system time minus local time, hence the subtraction: with a bias of minus eight
    // hours, 12:00 system time becomes 20:00 local.
    const int64_t local = system - m.kernel.timeZoneBias;
    m.CheckedWrite(call.Arg(1), &local, 8, "ExSystemTimeToLocalTime");
}

// Days since 1601-01-01 to a civil date (proleptic Gregorian calendar).
void CivilFromDays(int64_t days, int16_t* year, int16_t* month, int16_t* day) {
    // 719468 moves the origin to 0000-03-01. With years starting in March, the leap day is the
    // last day of its year and needs no special case below.
    const int64_t z = days - 134774 + 719468;  // via days since 1970-01-01
    // An era is 400 years, or 146097 days. The adjustment for negative z makes the division round
    // down, so doe stays within 0 to 146096.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives the year of the era, 0
    // to 399.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, and 153 is the length of five months from March. For days =
    // 155597: z = 740291, era 5, doe 9806, yoe 26, doy 310, mp 10, so month 1, day 310 - 306 + 1 =
    // 5 and year 26 + 2000 + 1 = 2027.
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t mo = mp < 10 ? mp + 3 : mp - 9;
    *year = static_cast<int16_t>(yoe + era * 400 + (mo <= 2 ? 1 : 0));
    *month = static_cast<int16_t>(mo);
    *day = static_cast<int16_t>(doy - (153 * mp + 2) / 5 + 1);
}

void RtlTimeToTimeFields(Machine& m, ImportCall& call) {
    int64_t time = 0;
    if (!ReadTime(m, call.Arg(0), &time, "RtlTimeToTimeFields"))
        return;
    const int64_t seconds = time / kTicksPerSecond;
    const int64_t days = seconds / kSecondsPerDay;
    const int64_t inDay = seconds % kSecondsPerDay;
    // Eight 16-bit values in TIME_FIELDS order, 16 bytes in all, filled completely before the
    // single write to the driver's buffer.
    int16_t fields[8] = {};
    CivilFromDays(days, &fields[0], &fields[1], &fields[2]);
    fields[3] = static_cast<int16_t>(inDay / 3600);
    fields[4] = static_cast<int16_t>(inDay / 60 % 60);
    fields[5] = static_cast<int16_t>(inDay % 60);
    // 10000 ticks of 100 ns make a millisecond.
    fields[6] = static_cast<int16_t>(time / 10000 % 1000);
    // Sunday is 0, so day 0 gives 1; day 155597 gives 155598 % 7 = 2, a Tuesday.
    fields[7] = static_cast<int16_t>((days + 1) % 7);  // 1601-01-01 was a Monday
    m.CheckedWrite(call.Arg(1), fields, sizeof fields, "RtlTimeToTimeFields");
}

void KeGetCurrentIrql(Machine& m, ImportCall& call) {
    call.Return(m.kernel.irql);
}

}  // namespace

void SetLocalTime(Machine& m, int hour, int minute, int second) {
    // 2027-01-05, China Standard Time (UTC+8: the bias is minus eight hours).
    constexpr int64_t kDay = 155597;  // days from 1601-01-01 to 2027-01-05
    m.kernel.timeZoneBias = -8 * 3600 * kTicksPerSecond;
    const int64_t local =
        (kDay * kSecondsPerDay + hour * 3600 + minute * 60 + second) * kTicksPerSecond;
    // The inverse of ExSystemTimeToLocalTime: 03:00 local on the 5th is stored as 19:00 on the
    // 4th, and the conversion gives 03:00 back.
    m.kernel.systemTime = local + m.kernel.timeZoneBias;
    // Must follow both assignments: code that reads the time from the shared page instead of
    // calling KeQuerySystemTime would otherwise see the old clock.
    WriteSharedUserData(m);
}

void AddClockImports(std::vector<ImportSpec>& out) {
    out.push_back({"ntoskrnl.exe", "KeQuerySystemTime", Conv::kStdcall, 1, kAnyLevel,
                   Failure::kCannot, KeQuerySystemTime, true, false});
    out.push_back({"ntoskrnl.exe", "ExSystemTimeToLocalTime", Conv::kStdcall, 2, kAnyLevel,
                   Failure::kCannot, ExSystemTimeToLocalTime});
    out.push_back({"ntoskrnl.exe", "RtlTimeToTimeFields", Conv::kStdcall, 2, kAnyLevel,
                   Failure::kCannot, RtlTimeToTimeFields});
    out.push_back({"HAL.dll", "KeGetCurrentIrql", Conv::kStdcall, 0, kAnyLevel, Failure::kCannot,
                   KeGetCurrentIrql, true, false});
}

}  // namespace kyt::kernelrun
