// The Linux local clock. Reads CLOCK_REALTIME through localtime_r in the zone of TZ (or
// /etc/localtime); the bias is glibc's `timezone` (seconds west of UTC) in minutes; setting goes
// through mktime and clock_settime(CLOCK_REALTIME), which the kernel refuses without CAP_SYS_TIME.
#include "linuxclock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

namespace timesync {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;

}  // namespace

DateTime LinuxClock::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    // A time localtime_r cannot split gives day 0, which no plausibility test lets through.
    if (localtime_r(&ts.tv_sec, &local) == nullptr) return DateTime{};
    return DateTime::fromFields({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec,
                                 static_cast<int>(ts.tv_nsec / 1'000'000)});
}

int LinuxClock::timeZoneBias() {
    tzset();
    return static_cast<int>(timezone / 60);
}

void LinuxClock::refreshTimeZone() { tzset(); }

SetClockResult LinuxClock::setLocalTime(const DateFields& fields) {
    const std::optional<std::int64_t> micros = localFieldsToUnixMicros(fields);
    if (!micros) return {SetClockStatus::Failed, "no such local time"};
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(*micros / kMicrosPerSecond);
    auto rest = *micros % kMicrosPerSecond;
    if (rest < 0) {  // before 1970: the nanoseconds must still be 0..999999999
        rest += kMicrosPerSecond;
        --ts.tv_sec;
    }
    ts.tv_nsec = static_cast<long>(rest * 1000);
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) return {};
    const int error = errno;
    return {error == EPERM ? SetClockStatus::NoPermission : SetClockStatus::Failed,
            std::strerror(error)};
}

std::optional<std::int64_t> localFieldsToUnixMicros(const DateFields& fields) {
    if (!isValidFields(fields)) return std::nullopt;
    tm local{};
    local.tm_year = fields.year - 1900;
    local.tm_mon = fields.month - 1;
    local.tm_mday = fields.day;
    local.tm_hour = fields.hour;
    local.tm_min = fields.minute;
    local.tm_sec = fields.second;
    local.tm_isdst = -1;  // let the zone rules decide whether summer time applies
    errno = 0;
    const time_t seconds = mktime(&local);
    // -1 is also 1969-12-31 23:59:59 UTC; only errno tells a failure apart.
    if (seconds == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * kMicrosPerSecond +
           static_cast<std::int64_t>(fields.millisecond) * 1000;
}

}  // namespace timesync
