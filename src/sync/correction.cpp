// The received-time correction: a Time Protocol reply (RFC 868, seconds since 1900-01-01 UTC in
// 32 bits, era rule of RFC 2030 section 3) becomes a date-time value, is tested against the
// clock, gets the user's offset, and sets the clock.
#include "sync/correction.h"

namespace timesync {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kDayOf1900 = 2.0;  // 1 January 1900 in days since 30 December 1899
// Seconds from 1900-01-01 00:00:00 to the start of the next era, 2036-02-07 06:28:16.
constexpr std::uint64_t kEraLength = 1ULL << 32;
constexpr std::int64_t kImplausibleHours = 3;

double secondsBetween(DateTime later, DateTime earlier) {
    return static_cast<double>(
        (static_cast<long double>(later.days()) - static_cast<long double>(earlier.days())) *
        kSecondsPerDay);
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

ApplyResult ApplyReceivedTime(const TimeReply& bytes, const CorrectionSettings& settings,
                              LocalClock& clock) {
    ApplyResult result;
    DateTime t = TimeProtocolToDateTime(bytes);
    if (!isValidFields(t.fields())) {
        result.outcome = ApplyOutcome::InvalidTime;
        return result;
    }
    clock.refreshTimeZone();
    // Like with like, and as received: the offset comes after.
    const bool universal = settings.replyIsUniversal();
    const DateTime clockNow = universal ? clock.nowUtc() : clock.now();
    result.distanceSeconds = secondsBetween(t, clockNow);
    if (hoursBetween(clockNow, t) >= kImplausibleHours) {
        result.outcome = ApplyOutcome::Implausible;
        return result;
    }
    t = t.addSeconds(settings.offset.secondOfDay());
    if (universal) {
        // An instant: set as such, so neither the skipped nor the repeated hour of a summer-time
        // switch can be misread.
        result.time = clock.localTimeOf(t);
        result.stepSeconds = secondsBetween(t, clock.nowUtc());
        result.setResult = clock.setTime(t);
    } else {
        result.time = t;
        result.stepSeconds = secondsBetween(t, clock.now());
        result.setResult = clock.setLocalTime(t.fields());
    }
    result.outcome = result.setResult.status == SetClockStatus::Ok ? ApplyOutcome::ClockSet
                                                                   : ApplyOutcome::ClockRefused;
    return result;
}

}  // namespace timesync
