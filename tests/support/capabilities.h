// Whether this process could set the clock: CAP_SYS_TIME (bit 25 of CapEff in /proc/self/status,
// linux/capability.h). Tests that might reach clock_settime refuse to run while it is held.
#pragma once

#include <fstream>
#include <string>

namespace testsupport {

inline constexpr int kCapSysTime = 25;

// True when the capability is held, and when /proc/self/status cannot be read (assume the worst).
inline bool maySetClock() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("CapEff:", 0) == 0)
            return ((std::stoull(line.substr(7), nullptr, 16) >> kCapSysTime) & 1ULL) != 0;
    }
    return true;
}

}  // namespace testsupport
