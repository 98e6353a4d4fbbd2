// What one synchronisation shows: the three panels of the main window's status bar and every
// German text that the exchange and the clock setting put into them or into the tray hint.
#pragma once

#include <string_view>

#include "sync/localclock.h"

namespace timesync {

// The panels of the status bar, by position from the left.
enum class StatusPanel {
    RunState = 0,  // "Gestartet" / "Angehalten", or the official name of the server last found
    Message = 1,   // the messages of a synchronisation
    LastSet = 2,   // the local time of the last setting of the clock
};

namespace synctext {

inline constexpr std::string_view kSocketRequired = "Socket 1.01 erforderlich";
inline constexpr std::string_view kServerNotFound = "Server nicht gefunden";
inline constexpr std::string_view kServerFound = "Server gefunden";
inline constexpr std::string_view kSocketError = "Socket Fehler";
inline constexpr std::string_view kNoConnection = "Keine Verbindung zum Server";
inline constexpr std::string_view kConnected = "Verbunden";
inline constexpr std::string_view kNoTimeServer = "Keinen Timeserver gefunden";
inline constexpr std::string_view kClockSet = "OK: ";
// The tray hint after a setting of the clock: this, then the new time.
inline constexpr std::string_view kLastSyncHint = "Talvanir: letzte Synchronisierung ";

}  // namespace synctext

// True for the texts with which an exchange ends without a reply to use.
[[nodiscard]] constexpr bool isExchangeFailure(std::string_view text) {
    return text == synctext::kSocketRequired || text == synctext::kServerNotFound ||
           text == synctext::kSocketError || text == synctext::kNoConnection ||
           text == synctext::kNoTimeServer;
}

// Panel 1's text when the system refused to set the clock.
[[nodiscard]] constexpr std::string_view refusalText(SetClockStatus status) {
    switch (status) {
        case SetClockStatus::NoPermission:
            return "Keine Berechtigung zum Stellen der Uhr";
        case SetClockStatus::AutomaticSyncActive:
            return "Automatische Zeitsynchronisation des Systems ist aktiv";
        case SetClockStatus::Ok:
        case SetClockStatus::Failed:
            break;
    }
    return "Uhr konnte nicht gestellt werden";
}

}  // namespace timesync
