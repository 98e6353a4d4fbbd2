// Setting the clock as an ordinary desktop user: the inner clock (clock_settime) first; when it
// is refused for lack of rights, systemd-timedated's SetTime(x usec_utc, b relative,
// b interactive) on the system bus, which asks polkit (action org.freedesktop.timedate1.set-time).
// A request sends the call and returns; a watcher hands the answer on when it comes.
#include "desktop/timedatedclock.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <utility>

#include "sync/linuxclock.h"

namespace desktop {

namespace {

using timesync::Interaction;
using timesync::SetClockResult;
using timesync::SetClockStatus;

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");

// timedated refuses while its own synchronisation (NTP) is switched on.
const QString kAutomaticSyncError =
    QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled");

// polkit said no, or the user dismissed its prompt, or (asked without interaction) it would
// have had to ask.
const QStringList kRefusalErrors = {
    QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
    QStringLiteral("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"),
    QStringLiteral("org.freedesktop.PolicyKit1.Error.NotAuthorized"),
    QStringLiteral("org.freedesktop.PolicyKit1.Error.Cancelled"),
};

// Nobody on the bus who could set the time, or no bus at all: as little right as before.
const QStringList kNoServiceErrors = {
    QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
    QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner"),
    QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
    QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
};

SetClockStatus statusOfError(const QString& name) {
    if (name == kAutomaticSyncError) return SetClockStatus::AutomaticSyncActive;
    if (kRefusalErrors.contains(name) || kNoServiceErrors.contains(name)) {
        return SetClockStatus::NoPermission;
    }
    return SetClockStatus::Failed;  // a time-out (NoReply) among them
}

// timedated's answer to a finished call; a refusal keeps what the own try said before it.
SetClockResult resultOf(const QDBusPendingCall& call, const SetClockResult& own) {
    const QDBusMessage reply = call.reply();
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    // An unconnected bus answers with an invalid message instead of an error reply.
    const QString name = reply.type() == QDBusMessage::ErrorMessage
                             ? reply.errorName()
                             : QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
    SetClockResult viaBus{statusOfError(name),
                          (name + QStringLiteral(": ") + reply.errorMessage()).toStdString()};
    if (viaBus.status == SetClockStatus::NoPermission && !own.detail.empty()) {
        viaBus.detail = own.detail + "; " + viaBus.detail;
    }
    return viaBus;
}

}  // namespace

TimedatedClock::TimedatedClock(std::unique_ptr<timesync::LocalClock> inner, TimedatedLimits limits)
    : m_inner(std::move(inner)), m_limits(limits), m_requests(std::make_unique<QObject>()) {}

TimedatedClock::~TimedatedClock() = default;

timesync::DateTime TimedatedClock::nowUtc() { return m_inner->nowUtc(); }

timesync::DateTime TimedatedClock::now() { return m_inner->now(); }

timesync::DateTime TimedatedClock::localTimeOf(timesync::DateTime utc) {
    return m_inner->localTimeOf(utc);
}

void TimedatedClock::refreshTimeZone() { m_inner->refreshTimeZone(); }

SetClockResult TimedatedClock::setTime(timesync::DateTime utc) {
    SetClockResult own = m_inner->setTime(utc);
    if (own.status != SetClockStatus::NoPermission) return own;
    return waitForTimedated(own, timesync::unixMicrosOf(utc));
}

SetClockResult TimedatedClock::setLocalTime(const timesync::DateFields& fields) {
    SetClockResult own = m_inner->setLocalTime(fields);
    if (own.status != SetClockStatus::NoPermission) return own;
    const std::optional<std::int64_t> usec = timesync::localFieldsToUnixMicros(fields);
    if (!usec) return {SetClockStatus::Failed, "the local time stands for no instant"};
    return waitForTimedated(own, *usec);
}

void TimedatedClock::requestSetTime(timesync::DateTime utc, Interaction interaction,
                                    timesync::SetClockDone done) {
    SetClockResult own = m_inner->setTime(utc);
    if (own.status != SetClockStatus::NoPermission) {
        done(own);
        return;
    }
    requestFromTimedated(std::move(own), timesync::unixMicrosOf(utc), interaction, std::move(done));
}

void TimedatedClock::requestSetLocalTime(const timesync::DateFields& fields,
                                         Interaction interaction, timesync::SetClockDone done) {
    SetClockResult own = m_inner->setLocalTime(fields);
    if (own.status != SetClockStatus::NoPermission) {
        done(own);
        return;
    }
    const std::optional<std::int64_t> usec = timesync::localFieldsToUnixMicros(fields);
    if (!usec) {
        done({SetClockStatus::Failed, "the local time stands for no instant"});
        return;
    }
    requestFromTimedated(std::move(own), *usec, interaction, std::move(done));
}

QDBusPendingCall TimedatedClock::askTimedated(std::int64_t usecUtc, Interaction interaction) const {
    const bool mayAsk = interaction == Interaction::Allowed;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    call << QVariant::fromValue(static_cast<qlonglong>(usecUtc)) << false << mayAsk;
    call.setInteractiveAuthorizationAllowed(mayAsk);
    const std::chrono::milliseconds limit = mayAsk ? m_limits.interactive : m_limits.quiet;
    return QDBusConnection::systemBus().asyncCall(call, static_cast<int>(limit.count()));
}

SetClockResult TimedatedClock::waitForTimedated(const SetClockResult& own, std::int64_t usecUtc) {
    QDBusPendingCall call = askTimedated(usecUtc, Interaction::Allowed);
    call.waitForFinished();
    return resultOf(call, own);
}

void TimedatedClock::requestFromTimedated(SetClockResult own, std::int64_t usecUtc,
                                          Interaction interaction, timesync::SetClockDone done) {
    const QDBusPendingCall call = askTimedated(usecUtc, interaction);
    // Without a bus the call is over before it began, and a watcher would never report it.
    if (call.isFinished()) {
        done(resultOf(call, own));
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(call, m_requests.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, own = std::move(own), done = std::move(done)] {
                         const SetClockResult answer = resultOf(*watcher, own);
                         watcher->deleteLater();
                         done(answer);
                     });
}

}  // namespace desktop
