// A GoogleTest fixture whose tests run in the time zones they name (TZ, never the machine's own)
// and that puts the previous TZ back afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testsupport {

class TimeZoneTest : public testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
    }
    void TearDown() override {
        if (m_savedTz)
            ::setenv("TZ", m_savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    // Named zones need the tz database; without it glibc silently falls back to UTC.
    static void useZone(const std::string& zone) {
        if (zone != "UTC") {
            EXPECT_EQ(::access(("/usr/share/zoneinfo/" + zone).c_str(), R_OK), 0)
                << "tz database entry missing: " << zone;
        }
        ::setenv("TZ", zone.c_str(), 1);
        ::tzset();
    }

private:
    std::optional<std::string> m_savedTz;
};

}  // namespace testsupport
