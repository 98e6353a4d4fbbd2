// The record of what Talvanir did to the clock: one line on standard error for each event,
// through the Qt logging category "talvanir.sync" (the desktop's journal keeps the standard
// error of programs started from the menu), and nothing for each tick.
#pragma once

#include <string_view>

#include <QLoggingCategory>
#include <QString>

#include "sync/correction.h"

namespace forms {

Q_DECLARE_LOGGING_CATEGORY(talvanirSync)

namespace synclog {

// "clock set from <server> to <local time>, step <+-seconds> s"
void clockSet(const QString& server, const QString& newLocalTime, double stepSeconds);
// "clock not set: <German text> (<the system's reason>)"
void clockRefused(std::string_view text, std::string_view reason);
// "exchange with <server> failed: <German status text>"
void exchangeFailed(const QString& server, std::string_view text);
// "reply dropped as invalid" / "reply dropped as implausible, <+-seconds> s from the clock"
void replyDropped(const timesync::ApplyResult& result);
// "settings not readable: <message>" / "settings not writable: <message>"
void settingsNotReadable(std::string_view message);
void settingsNotWritable(std::string_view message);

}  // namespace synclog
}  // namespace forms
