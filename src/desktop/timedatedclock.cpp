// Setting the clock as an ordinary desktop user: the inner clock (clock_settime) first; when it
// is refused for lack of rights, systemd-timedated's SetTime(x usec_utc, b relative,
// b interactive) on the system bus, which asks polkit (action org.freedesktop.timedate1.set-time).
#include "desktop/timedatedclock.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <utility>

#include "sync/linuxclock.h"

namespace desktop {

namespace {

const QString kService = QStringLiteral("org.freedesktop.timedate1");
const QString kPath = QStringLiteral("/org/freedesktop/timedate1");
const QString kInterface = QStringLiteral("org.freedesktop.timedate1");

// Long enough for a person to read polkit's password prompt and answer it.
constexpr int kSetTimeTimeoutMs = 120 * 1000;

// timedated refuses while its own synchronisation (NTP) is switched on.
const QString kAutomaticSyncError =
    QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled");

// polkit said no, or the user dismissed its prompt.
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

timesync::SetClockStatus statusOfError(const QString& name) {
    if (name == kAutomaticSyncError) return timesync::SetClockStatus::AutomaticSyncActive;
    if (kRefusalErrors.contains(name) || kNoServiceErrors.contains(name)) {
        return timesync::SetClockStatus::NoPermission;
    }
    return timesync::SetClockStatus::Failed;
}

// Asks timedated to set the clock to usecUtc; the answer as a result.
timesync::SetClockResult setTimeOverBus(std::int64_t usecUtc) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetTime"));
    call << QVariant::fromValue(static_cast<qlonglong>(usecUtc)) << false << true;
    call.setInteractiveAuthorizationAllowed(true);

    const QDBusMessage reply =
        QDBusConnection::systemBus().call(call, QDBus::Block, kSetTimeTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return {};
    // An unconnected bus answers with an invalid message instead of an error reply.
    const QString name = reply.type() == QDBusMessage::ErrorMessage
                             ? reply.errorName()
                             : QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
    return {statusOfError(name),
            (name + QStringLiteral(": ") + reply.errorMessage()).toStdString()};
}

}  // namespace

TimedatedClock::TimedatedClock(std::unique_ptr<timesync::LocalClock> inner)
    : m_inner(std::move(inner)) {}

timesync::DateTime TimedatedClock::nowUtc() { return m_inner->nowUtc(); }

timesync::DateTime TimedatedClock::now() { return m_inner->now(); }

timesync::DateTime TimedatedClock::localTimeOf(timesync::DateTime utc) {
    return m_inner->localTimeOf(utc);
}

void TimedatedClock::refreshTimeZone() { m_inner->refreshTimeZone(); }

timesync::SetClockResult TimedatedClock::setTime(timesync::DateTime utc) {
    return orAskTimedated(m_inner->setTime(utc), timesync::unixMicrosOf(utc));
}

timesync::SetClockResult TimedatedClock::setLocalTime(const timesync::DateFields& fields) {
    timesync::SetClockResult own = m_inner->setLocalTime(fields);
    if (own.status != timesync::SetClockStatus::NoPermission) return own;
    const std::optional<std::int64_t> usec = timesync::localFieldsToUnixMicros(fields);
    if (!usec) return {timesync::SetClockStatus::Failed, "the local time stands for no instant"};
    return orAskTimedated(std::move(own), *usec);
}

timesync::SetClockResult TimedatedClock::orAskTimedated(timesync::SetClockResult own,
                                                        std::int64_t usecUtc) {
    if (own.status != timesync::SetClockStatus::NoPermission) return own;
    timesync::SetClockResult viaBus = setTimeOverBus(usecUtc);
    if (viaBus.status == timesync::SetClockStatus::NoPermission && !own.detail.empty()) {
        viaBus.detail = own.detail + "; " + viaBus.detail;
    }
    return viaBus;
}

}  // namespace desktop
