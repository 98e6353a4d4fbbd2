// The received-time correction: a Time Protocol reply (RFC 868, seconds since 1900-01-01 UTC in
// 32 bits, era rule of RFC 2030 section 3) becomes a date-time value, is tested against the local
// clock, gets the user's offset and the European summer-time correction, and sets the clock.
#include "correction.h"

namespace timesync {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kDayOf1900 = 2.0;  // 1 January 1900 in days since 30 December 1899
// Seconds from 1900-01-01 00:00:00 to the start of the next era, 2036-02-07 06:28:16.
constexpr std::uint64_t kEraLength = 1ULL << 32;
constexpr std::int64_t kImplausibleHours = 3;
constexpr int kSunday = 1;

// Walks back from the last day of v's month to its last Sunday.
DateTime lastSundayOfMonth(DateTime v) {
    v = v.withField(DateTime::Field::Day, v.daysOfMonth());
    // At most six steps in any month; the bound only guards nonsense values.
    for (int step = 0; step < 31 && v.dayOfMonth() > 1 && v.dayOfWeek() != kSunday; ++step) {
        v = v.addDays(-1);
    }
    return v;
}

bool isSummerTime(LocalClock& clock) {
    const SummerTimeWindow window = ComputeSummerTimeWindow(clock.now());
    const std::uint32_t s1 = clock.now().secondOfYear();
    if (s1 < window.SummerTimeEnd.secondOfYear()) {
        const std::uint32_t s2 = clock.now().secondOfYear();
        return window.SummerTimeStart.secondOfYear() < s2;
    }
    return false;
}

}  // namespace

DateTime TimeProtocolToDateTime(const TimeReply& bytes) {
    std::uint64_t count = 0;
    for (std::uint8_t b : bytes) count = count * 256 + b;
    // Counts with the top bit clear belong to the era after 2036-02-07 06:28:15.
    if ((count & 0x8000'0000U) == 0) count += kEraLength;
    return DateTime(
        static_cast<double>(static_cast<long double>(count) / kSecondsPerDay + kDayOf1900));
}

SummerTimeWindow ComputeSummerTimeWindow(DateTime now) {
    using F = DateTime::Field;
    DateTime end = lastSundayOfMonth(now.withField(F::Month, 10));
    end = end.withField(F::Hour, 3)
              .withField(F::Minute, 0)
              .withField(F::Millisecond, 0)
              .withField(F::Second, 0);
    const DateTime start = lastSundayOfMonth(end.withField(F::Month, 3)).withField(F::Hour, 2);
    return {end, start};
}

DateTime applyLocalTimeCorrection(DateTime t, LocalClock& clock) {
    const bool summer = isSummerTime(clock);
    const std::int64_t bias = clock.timeZoneBias();
    return t.addMinutes(summer ? -2 * bias : -bias);
}

ApplyResult ApplyReceivedTime(const TimeReply& bytes, const CorrectionSettings& settings,
                              LocalClock& clock) {
    ApplyResult result;
    DateTime t = TimeProtocolToDateTime(bytes);
    if (!isValidFields(t.fields())) {
        result.outcome = ApplyOutcome::InvalidTime;
        return result;
    }
    // Tested as received: the offset and the corrections come after.
    if (hoursBetween(clock.now(), t) >= kImplausibleHours) {
        result.outcome = ApplyOutcome::Implausible;
        return result;
    }
    t = t.addSeconds(settings.offset.secondOfDay());
    clock.refreshTimeZone();
    // Each checked switch applies the whole correction, so both together shift twice.
    if (settings.useUtc) t = applyLocalTimeCorrection(t, clock);
    if (settings.summerTimeAuto) t = applyLocalTimeCorrection(t, clock);

    result.time = t;
    result.setResult = clock.setLocalTime(t.fields());
    result.outcome = result.setResult.status == SetClockStatus::Ok ? ApplyOutcome::ClockSet
                                                                   : ApplyOutcome::ClockRefused;
    return result;
}

}  // namespace timesync
