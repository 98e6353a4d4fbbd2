// The one way tests write a date-time value: calendar fields, the time ones defaulting to zero.
#pragma once

#include "sync/datetime.h"

namespace testsupport {

inline timesync::DateTime at(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0, int millisecond = 0) {
    return timesync::DateTime::fromFields({year, month, day, hour, minute, second, millisecond});
}

}  // namespace testsupport
