// A network for tests: each step answers as the test says, nothing leaves the process. It can
// log its calls into a sequence the test shares with its view, and a hook lets the test look at
// the window in the middle of an exchange.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sync/network.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

class FakeNetwork : public timesync::Network {
public:
    FakeNetwork() = default;
    // Logs "startup", "lookup=<text>", "connect=<port>", "receive", "close" ... into `log`.
    explicit FakeNetwork(std::vector<std::string>& log) : m_log(&log) {}

    bool startupOk = true;
    std::string ownName = "vm";
    std::optional<timesync::HostEntry> entry = timesync::HostEntry{"time.example", {192, 0, 2, 7}};
    bool socketOk = true;
    bool connectOk = true;
    std::optional<Bytes> reply = Bytes{1, 2, 3, 4};  // what the one receive gives; none: -1
    std::function<void()> duringLookup;              // runs at the lookup

    int startups = 0;
    int cleanups = 0;
    std::vector<std::string> lookedUp;
    std::vector<std::uint16_t> ports;
    bool socketOpen = false;
    std::size_t receiveSize = 0;
    std::array<std::uint8_t, 4> connectedAddress{};

    bool startup() override {
        log("startup");
        ++startups;
        return startupOk;
    }
    void cleanup() override {
        log("cleanup");
        ++cleanups;
        socketOpen = false;
    }
    std::string hostName() override {
        log("hostName");
        return ownName;
    }
    std::optional<timesync::HostEntry> lookup(const std::string& serverText) override {
        log("lookup=" + serverText);
        lookedUp.push_back(serverText);
        if (duringLookup) duringLookup();
        return entry;
    }
    bool createSocket() override {
        log("socket");
        socketOpen = socketOk;
        return socketOk;
    }
    bool connect(const std::array<std::uint8_t, 4>& address, std::uint16_t port) override {
        log("connect=" + std::to_string(port));
        connectedAddress = address;
        ports.push_back(port);
        return connectOk;
    }
    int receive(std::uint8_t* buffer, std::size_t size) override {
        log("receive");
        receiveSize = size;
        if (!reply) return -1;
        const std::size_t count = std::min(size, reply->size());
        std::copy_n(reply->begin(), count, buffer);
        return static_cast<int>(count);
    }
    void closeSocket() override {
        log("close");
        socketOpen = false;
    }

private:
    void log(const std::string& event) {
        if (m_log != nullptr) m_log->push_back(event);
    }
    std::vector<std::string>* m_log = nullptr;
};

}  // namespace testsupport
