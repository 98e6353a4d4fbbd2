// A clock for tests: its local time, its fixed distance from universal time and its answer to a
// setting are whatever the test says; settings are recorded, never passed on. Requests can be
// held, as a system service that asks the user would hold them, until the test answers them.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "sync/localclock.h"

namespace testsupport {

class FakeClock : public timesync::LocalClock {
public:
    timesync::DateTime current;  // local wall-clock time
    int utcOffsetMinutes = 60;   // local = universal + this (Central European winter time)
    int refreshCount = 0;
    timesync::SetClockResult answer;                  // what a setting reports
    std::vector<timesync::DateFields> settings;       // local wall-clock fields of each setting
    std::vector<timesync::DateTime> instants;         // universal time of each setting
    std::vector<timesync::Interaction> interactions;  // of each request
    bool holdAnswers = false;                         // requests wait for answerHeld()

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
    void requestSetTime(timesync::DateTime utc, timesync::Interaction interaction,
                        timesync::SetClockDone done) override {
        interactions.push_back(interaction);
        reply(setTime(utc), std::move(done));
    }
    void requestSetLocalTime(const timesync::DateFields& fields, timesync::Interaction interaction,
                             timesync::SetClockDone done) override {
        interactions.push_back(interaction);
        reply(setLocalTime(fields), std::move(done));
    }
    // Gives the held requests their answers; the number answered.
    std::size_t answerHeld() {
        std::vector<std::function<void()>> answers;
        answers.swap(m_held);
        for (auto& give : answers) give();
        return answers.size();
    }
    [[nodiscard]] std::size_t heldCount() const { return m_held.size(); }

private:
    void reply(const timesync::SetClockResult& result, timesync::SetClockDone done) {
        if (!holdAnswers) {
            done(result);
            return;
        }
        m_held.emplace_back([result, done = std::move(done)] { done(result); });
    }

    std::vector<std::function<void()>> m_held;

    timesync::DateTime toUtc(timesync::DateTime local) const {
        return local.addSeconds(-utcOffsetMinutes * 60);
    }
};

}  // namespace testsupport
