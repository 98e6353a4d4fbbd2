// qCInfo writes "talvanir.sync: <message>" with Qt's default message pattern; the category can
// be switched off with QT_LOGGING_RULES="talvanir.sync=false".
#include "forms/synclog.h"

namespace forms {

// The category's default threshold is QtInfoMsg, so debug messages in it stay off unless logging
// rules turn them on, while info and warning messages are written.
Q_LOGGING_CATEGORY(talvanirSync, "talvanir.sync", QtInfoMsg)

namespace synclog {

namespace {

QString qtText(std::string_view text) {
    // Built from the pointer and the size, so the view need not end in a NUL; an empty view gives
    // an empty string.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Signed, to the millisecond: "+0.412", "-3600.000".
QString signedSeconds(double seconds) {
    // Only the plus sign is added by hand, because QString::number already writes the minus; for
    // example, 0.4123 becomes "+0.412".
    return (seconds >= 0 ? QStringLiteral("+") : QString()) + QString::number(seconds, 'f', 3);
}

}  // namespace

// A setting is logged at info level; the other events are warnings.
void clockSet(const QString& server, const QString& newLocalTime, double stepSeconds) {
    qCInfo(talvanirSync).noquote() << QStringLiteral("clock set from %1 to %2, step %3 s")
                                          .arg(server, newLocalTime, signedSeconds(stepSeconds));
}

void clockRefused(std::string_view text, std::string_view reason) {
    qCWarning(talvanirSync).noquote()
        << QStringLiteral("clock not set: %1 (%2)").arg(qtText(text), qtText(reason));
}

void exchangeFailed(const QString& server, std::string_view text) {
    qCWarning(talvanirSync).noquote()
        << QStringLiteral("exchange with %1 failed: %2").arg(server, qtText(text));
}

void replyDropped(const timesync::ApplyResult& result) {
    // Only InvalidTime gets the short line; any other outcome is reported as implausible, with its
    // distance.
    if (result.outcome == timesync::ApplyOutcome::InvalidTime) {
        qCWarning(talvanirSync).noquote() << "reply dropped as invalid";
        return;
    }
    qCWarning(talvanirSync).noquote()
        << QStringLiteral("reply dropped as implausible, %1 s from the clock")
               .arg(signedSeconds(result.distanceSeconds));
}

void settingsNotReadable(std::string_view message) {
    qCWarning(talvanirSync).noquote() << "settings not readable:" << qtText(message);
}

void settingsNotWritable(std::string_view message) {
    qCWarning(talvanirSync).noquote() << "settings not writable:" << qtText(message);
}

}  // namespace synclog
}  // namespace forms
