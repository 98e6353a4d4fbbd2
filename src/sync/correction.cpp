// The received-time correction: a Time Protocol reply (RFC 868, seconds since 1900-01-01 UTC in
// 32 bits, era rule of RFC 2030 section 3) becomes a date-time value, is tested against the
// clock, gets the user's offset, and sets the clock, or asks for it to be set.
#include "sync/correction.h"

#include <utility>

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

namespace {

// A reply that passed its tests, with the offset added: what to set the clock to.
struct Prepared {
    ApplyResult result;  // InvalidTime or Implausible when the clock is not to be set
    bool setClock = false;
    bool universal = false;
    DateTime target;  // the instant (universal reply) or the wall-clock time (local reply)
};

Prepared prepare(const TimeReply& bytes, const CorrectionSettings& settings, LocalClock& clock) {
    Prepared p;
    DateTime t = TimeProtocolToDateTime(bytes);
    if (!isValidFields(t.fields())) {
        p.result.outcome = ApplyOutcome::InvalidTime;
        return p;
    }
    clock.refreshTimeZone();
    // Like with like, and as received: the offset comes after.
    p.universal = settings.replyIsUniversal();
    const DateTime clockNow = p.universal ? clock.nowUtc() : clock.now();
    p.result.distanceSeconds = secondsBetween(t, clockNow);
    if (hoursBetween(clockNow, t) >= kImplausibleHours) {
        p.result.outcome = ApplyOutcome::Implausible;
        return p;
    }
    p.target = t.addSeconds(settings.offset.secondOfDay());
    // An instant is set as such, so neither the skipped nor the repeated hour of a summer-time
    // switch can be misread.
    p.result.time = p.universal ? clock.localTimeOf(p.target) : p.target;
    p.result.stepSeconds = secondsBetween(p.target, p.universal ? clock.nowUtc() : clock.now());
    p.setClock = true;
    return p;
}

ApplyResult answered(ApplyResult result, const SetClockResult& answer) {
    result.setResult = answer;
    result.outcome =
        answer.status == SetClockStatus::Ok ? ApplyOutcome::ClockSet : ApplyOutcome::ClockRefused;
    return result;
}

}  // namespace

ApplyResult ApplyReceivedTime(const TimeReply& bytes, const CorrectionSettings& settings,
                              LocalClock& clock) {
    const Prepared p = prepare(bytes, settings, clock);
    if (!p.setClock) return p.result;
    return answered(p.result,
                    p.universal ? clock.setTime(p.target) : clock.setLocalTime(p.target.fields()));
}

void requestReceivedTime(const TimeReply& bytes, const CorrectionSettings& settings,
                         LocalClock& clock, Interaction interaction,
                         std::function<void(const ApplyResult&)> done) {
    const Prepared p = prepare(bytes, settings, clock);
    if (!p.setClock) {
        done(p.result);
        return;
    }
    SetClockDone onAnswer = [result = p.result, done = std::move(done)](
                                const SetClockResult& answer) { done(answered(result, answer)); };
    if (p.universal) {
        clock.requestSetTime(p.target, interaction, std::move(onAnswer));
    } else {
        clock.requestSetLocalTime(p.target.fields(), interaction, std::move(onAnswer));
    }
}

}  // namespace timesync
