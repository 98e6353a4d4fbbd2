// A local clock for tests: the time, the bias and the answer to a setting are whatever the test
// says; settings are recorded, never passed on.
#pragma once

#include <vector>

#include "sync/localclock.h"

namespace testsupport {

class FakeClock : public timesync::LocalClock {
public:
    timesync::DateTime current;
    int bias = -60;
    int refreshCount = 0;
    timesync::SetClockResult answer;  // what setLocalTime reports
    std::vector<timesync::DateFields> settings;

    timesync::DateTime now() override { return current; }
    int timeZoneBias() override { return bias; }
    void refreshTimeZone() override { ++refreshCount; }
    timesync::SetClockResult setLocalTime(const timesync::DateFields& fields) override {
        settings.push_back(fields);
        return answer;
    }
};

}  // namespace testsupport
