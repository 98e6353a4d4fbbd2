// A clock for tests: its local time, its fixed distance from universal time and its answer to a
// setting are whatever the test says; settings are recorded, never passed on.
#pragma once

#include <vector>

#include "sync/localclock.h"

namespace testsupport {

class FakeClock : public timesync::LocalClock {
public:
    timesync::DateTime current;  // local wall-clock time
    int utcOffsetMinutes = 60;   // local = universal + this (Central European winter time)
    int refreshCount = 0;
    timesync::SetClockResult answer;             // what a setting reports
    std::vector<timesync::DateFields> settings;  // local wall-clock fields of each setting
    std::vector<timesync::DateTime> instants;    // universal time of each setting

    timesync::DateTime nowUtc() override { return toUtc(current); }
    timesync::DateTime now() override { return current; }
    timesync::DateTime localTimeOf(timesync::DateTime utc) override {
        return utc.addSeconds(utcOffsetMinutes * 60);
    }
    void refreshTimeZone() override { ++refreshCount; }
    timesync::SetClockResult setTime(timesync::DateTime utc) override {
        instants.push_back(utc);
        settings.push_back(localTimeOf(utc).fields());
        return answer;
    }
    timesync::SetClockResult setLocalTime(const timesync::DateFields& fields) override {
        instants.push_back(toUtc(timesync::DateTime::fromFields(fields)));
        settings.push_back(fields);
        return answer;
    }

private:
    timesync::DateTime toUtc(timesync::DateTime local) const {
        return local.addSeconds(-utcOffsetMinutes * 60);
    }
};

}  // namespace testsupport
