// Setting the clock as an ordinary desktop user: clock_settime first, and when that is refused
// for lack of rights, systemd-timedated's SetTime over the system D-Bus, so polkit can ask the
// user for the right (action org.freedesktop.timedate1.set-time). The request forms never wait:
// timedated's answer comes back through the event loop.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "sync/localclock.h"

class QDBusPendingCall;
class QObject;

namespace desktop {

// How long timedated may take to answer.
struct TimedatedLimits {
    // Long enough for a person to read polkit's password prompt and answer it.
    std::chrono::milliseconds interactive{120 * 1000};
    // Nobody is asked, so the answer comes at once; the bus's usual limit.
    std::chrono::milliseconds quiet{25 * 1000};
};

class TimedatedClock : public timesync::LocalClock {
public:
    explicit TimedatedClock(std::unique_ptr<timesync::LocalClock> inner,
                            TimedatedLimits limits = {});
    // A request still waiting for timedated is dropped: its `done` never runs.
    ~TimedatedClock() override;
    TimedatedClock(const TimedatedClock&) = delete;
    TimedatedClock& operator=(const TimedatedClock&) = delete;

    timesync::DateTime nowUtc() override;
    timesync::DateTime now() override;
    timesync::DateTime localTimeOf(timesync::DateTime utc) override;
    void refreshTimeZone() override;
    // The inner clock's answer, unless it is NoPermission: then timedated's, asked with
    // interaction allowed and waited for (at most the interactive limit).
    timesync::SetClockResult setTime(timesync::DateTime utc) override;
    timesync::SetClockResult setLocalTime(const timesync::DateFields& fields) override;
    // The inner clock at once; when it answers NoPermission, an asynchronous SetTime whose
    // answer reaches `done` through this thread's event loop, within the limit that goes with
    // the interaction. Needs a running event loop.
    void requestSetTime(timesync::DateTime utc, timesync::Interaction interaction,
                        timesync::SetClockDone done) override;
    void requestSetLocalTime(const timesync::DateFields& fields, timesync::Interaction interaction,
                             timesync::SetClockDone done) override;

private:
    // Sends SetTime for the instant; the call's answer is pending.
    QDBusPendingCall askTimedated(std::int64_t usecUtc, timesync::Interaction interaction) const;
    // Waits for timedated's answer, or hands it to `done` when it comes.
    timesync::SetClockResult waitForTimedated(const timesync::SetClockResult& own,
                                              std::int64_t usecUtc);
    void requestFromTimedated(timesync::SetClockResult own, std::int64_t usecUtc,
                              timesync::Interaction interaction, timesync::SetClockDone done);

    std::unique_ptr<timesync::LocalClock> m_inner;
    TimedatedLimits m_limits;
    std::unique_ptr<QObject> m_requests;  // owns the watchers of the requests still waiting
};

}  // namespace desktop
