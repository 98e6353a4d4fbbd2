// Every value the settings file keeps, as plain data: the main window fills its controls and
// the schedule record from it and writes them back into it.
#pragma once

#include <string>

#include "schedule/schedulerecord.h"
#include "sync/datetime.h"

namespace settings {

inline constexpr const char* kSettingsFileName = "Talvanir Quorvel.ini";
inline constexpr const char* kSection = "Setup";
inline constexpr const char* kDefaultServer = "time.nist.gov";
inline constexpr const char* kDefaultPort = "37";
inline constexpr const char* kDefaultOffsetText = "30.12.00 00:00:00";
inline constexpr const char* kDefaultScheduleTimeText = "30.12.00 08:00:00";

struct StoredSettings {
    std::string Server = kDefaultServer;
    std::string Port = kDefaultPort;
    bool INetsynchro = false;  // activation switch "Talvanir Aktivieren"
    bool UTC = false;          // "UTC verwenden"
    bool WST = false;          // "Winter / Sommer Zeit automatisch"
    timesync::DateTime Offset;
    bool Minimiert = true;  // true: the main window is shown
    schedule::ScheduleRecord schedule;

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

}  // namespace settings
