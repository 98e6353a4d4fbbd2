// The Linux clock. Instants go to and from the kernel as seconds and nanoseconds since
// 1970-01-01 00:00:00 UTC (day 25569 of the date-time values); local fields come from the zone
// database through localtime_r and mktime.
#include "sync/linuxclock.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

namespace timesync {
namespace {

constexpr std::int64_t kMicrosPerSecond = 1'000'000;
constexpr std::int64_t kMillisPerDay = 86'400'000;
constexpr std::int64_t kMicrosPerDay = kMillisPerDay * 1000;
constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 in days since 1899-12-30

struct SecondsAndMicros {
    time_t seconds;
    std::int64_t micros;  // [0, 999999]
};

SecondsAndMicros split(std::int64_t unixMicros) {
    std::int64_t seconds = unixMicros / kMicrosPerSecond;
    std::int64_t rest = unixMicros % kMicrosPerSecond;
    if (rest < 0) {  // before 1970: the fraction must still count forwards
        rest += kMicrosPerSecond;
        --seconds;
    }
    return {static_cast<time_t>(seconds), rest};
}

}  // namespace

// Date-time values hold milliseconds (their fields are rounded to the millisecond), so the
// instant is too.
std::int64_t unixMicrosOf(DateTime utc) {
    const long double millis = (static_cast<long double>(utc.days()) - kUnixEpochDay) *
                               static_cast<long double>(kMillisPerDay);
    // Nonsense values stay within the 64-bit range: about ±292000 years.
    if (!(std::fabs(millis) < 9.2e15L)) return 0;
    return std::llroundl(millis) * 1000;
}

DateTime fromUnixMicros(std::int64_t micros) {
    return DateTime(
        static_cast<double>(static_cast<long double>(micros) / kMicrosPerDay + kUnixEpochDay));
}

DateTime LinuxClock::nowUtc() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return fromUnixMicros(static_cast<std::int64_t>(ts.tv_sec) * kMicrosPerSecond +
                          ts.tv_nsec / 1000);
}

DateTime LinuxClock::now() { return localTimeOf(nowUtc()); }

DateTime LinuxClock::localTimeOf(DateTime utc) {
    const SecondsAndMicros at = split(unixMicrosOf(utc));
    tm local{};
    // A time localtime_r cannot split gives day 0, which no plausibility test lets through.
    if (localtime_r(&at.seconds, &local) == nullptr) return DateTime{};
    return DateTime::fromFields({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                 local.tm_hour, local.tm_min, local.tm_sec,
                                 static_cast<int>(at.micros / 1000)});
}

// localtime_r reads the zone once per process; tzset reads it again.
void LinuxClock::refreshTimeZone() { tzset(); }

SetClockResult LinuxClock::setTime(DateTime utc) {
    const SecondsAndMicros at = split(unixMicrosOf(utc));
    const timespec ts{at.seconds, static_cast<long>(at.micros * 1000)};
    if (clock_settime(CLOCK_REALTIME, &ts) == 0) return {};
    const int error = errno;
    return {error == EPERM ? SetClockStatus::NoPermission : SetClockStatus::Failed,
            std::strerror(error)};
}

SetClockResult LinuxClock::setLocalTime(const DateFields& fields) {
    const std::optional<std::int64_t> micros = localFieldsToUnixMicros(fields);
    if (!micros) return {SetClockStatus::Failed, "no such local time"};
    return setTime(fromUnixMicros(*micros));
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
    // The zone rules decide whether summer time applies. In the hour that is repeated when
    // summer time ends, the wall time stands for two instants; mktime picks one of them.
    local.tm_isdst = -1;
    errno = 0;
    const time_t seconds = mktime(&local);
    // -1 is also 1969-12-31 23:59:59 UTC; only errno tells a failure apart.
    if (seconds == static_cast<time_t>(-1) && errno != 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * kMicrosPerSecond +
           static_cast<std::int64_t>(fields.millisecond) * 1000;
}

}  // namespace timesync
