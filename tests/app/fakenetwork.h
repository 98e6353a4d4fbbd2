// A network for tests of the main window: each step answers as the test says, nothing leaves the
// process, and a hook lets the test look at the window in the middle of an exchange.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/network.h"

namespace testsupport {

class FakeNetwork : public timesync::Network {
public:
    bool startupResult = true;
    std::optional<timesync::HostEntry> entry = timesync::HostEntry{"time.example", {127, 0, 0, 1}};
    bool connectResult = true;
    std::vector<std::uint8_t> reply;       // what the one receive gives; empty: closed without data
    std::function<void()> duringExchange;  // runs at the lookup

    int startups = 0;
    int cleanups = 0;
    std::vector<std::string> lookedUp;
    std::vector<std::uint16_t> ports;

    bool startup() override {
        ++startups;
        return startupResult;
    }
    void cleanup() override { ++cleanups; }
    std::string hostName() override { return "testhost"; }
    std::optional<timesync::HostEntry> lookup(const std::string& serverText) override {
        lookedUp.push_back(serverText);
        if (duringExchange) duringExchange();
        return entry;
    }
    bool createSocket() override { return true; }
    bool connect(const std::array<std::uint8_t, 4>&, std::uint16_t port) override {
        ports.push_back(port);
        return connectResult;
    }
    int receive(std::uint8_t* buffer, std::size_t size) override {
        const std::size_t n = std::min(size, reply.size());
        std::copy_n(reply.begin(), n, buffer);
        return static_cast<int>(n);
    }
    void closeSocket() override {}
};

}  // namespace testsupport
