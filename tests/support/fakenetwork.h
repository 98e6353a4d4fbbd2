// A network for tests: each step answers as the test says, nothing leaves the process. It can
// log its calls into a sequence the test shares with its view, and gates hold its lookup or its
// receive (as a silent name server or time server would) until the test opens them.
#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sync/network.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

// Holds the calls that reach it until the test opens it; the test can wait for a call to arrive.
// Shared between the test and the thread that makes the call.
class Gate {
public:
    // A gate that lets calls through at once but still notes them.
    static std::shared_ptr<Gate> opened() {
        auto gate = std::make_shared<Gate>();
        gate->open();
        return gate;
    }

    void open() {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Whether a call has reached the gate within `limit`.
    [[nodiscard]] bool waitReached(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_reached > 0; });
    }
    // For the network: notes the call and waits until the gate is open.
    void pass() {
        std::unique_lock lock(m_mutex);
        ++m_reached;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_reached = 0;
};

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
    // Held there until opened; the cleanup's gate tells that an exchange has ended.
    std::shared_ptr<Gate> lookupGate;
    std::shared_ptr<Gate> receiveGate;
    std::shared_ptr<Gate> cleanupGate;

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
        if (cleanupGate) cleanupGate->pass();
    }
    std::string hostName() override {
        log("hostName");
        return ownName;
    }
    std::optional<timesync::HostEntry> lookup(const std::string& serverText) override {
        log("lookup=" + serverText);
        lookedUp.push_back(serverText);
        if (lookupGate) lookupGate->pass();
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
        if (receiveGate) receiveGate->pass();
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
