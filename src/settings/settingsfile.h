// Loading and saving "Talvanir Quorvel.ini": section Setup, 21 keys in a fixed order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/profile.h"
#include "settings/regional.h"
#include "settings/storedsettings.h"

namespace settings {

// "$XDG_CONFIG_HOME/Talvanir Quorvel.ini", or "~/.config/..." when that is unset or empty.
// Built afresh on every call; creates nothing.
[[nodiscard]] std::filesystem::path settingsFilePath();

struct LoadResult {
    StoredSettings values;            // defaults for whatever could not be read
    std::vector<std::string> errors;  // messages to show the user, in key order
};

// Never creates the file; a missing file, section or key gives the defaults silently. An
// unreadable date-time text gives that key's default and an error; loading goes on.
[[nodiscard]] LoadResult loadSettingsFile(const std::filesystem::path& path,
                                          const RegionalSettings& regional, int currentYear);

// Sets the 21 keys in order, keeping every other line of the file, and replaces the file once,
// atomically; creates the folder and the file when missing, and writes nothing when the text
// would not change. A refused write leaves the old file whole and gives the message
// "In <path> kann nicht geschrieben werden".
WriteResult saveSettingsFile(const std::filesystem::path& path, const StoredSettings& values,
                             const RegionalSettings& regional);

}  // namespace settings
