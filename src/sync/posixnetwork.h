// The network of the Time Protocol exchange on Linux: POSIX sockets over IPv4. Connecting and
// receiving each have a time limit, so a server that never answers cannot hold the program;
// the name lookup itself has only the resolver's own limits.
#pragma once

#include <chrono>

#include "network.h"

namespace timesync {

class PosixNetwork : public Network {
public:
    static constexpr std::chrono::milliseconds kDefaultConnectLimit{3000};
    static constexpr std::chrono::milliseconds kDefaultReceiveLimit{3000};

    PosixNetwork() = default;
    PosixNetwork(std::chrono::milliseconds connectLimit, std::chrono::milliseconds receiveLimit);
    ~PosixNetwork() override;  // closes a socket still open
    PosixNetwork(const PosixNetwork&) = delete;
    PosixNetwork& operator=(const PosixNetwork&) = delete;

    bool startup() override;
    void cleanup() override;
    std::string hostName() override;
    // getaddrinfo for IPv4 with the canonical name; when that finds nothing, the text as a
    // dotted IPv4 address with its reverse entry (none without one). Only the first address.
    std::optional<HostEntry> lookup(const std::string& serverText) override;
    bool createSocket() override;
    // Non-blocking connect, then waits at most the connect limit; a time-out is a failure.
    bool connect(const std::array<std::uint8_t, 4>& address, std::uint16_t port) override;
    // Waits at most the receive limit for data or the end of the connection, then one recv.
    int receive(std::uint8_t* buffer, std::size_t size) override;
    void closeSocket() override;

private:
    std::chrono::milliseconds m_connectLimit = kDefaultConnectLimit;
    std::chrono::milliseconds m_receiveLimit = kDefaultReceiveLimit;
    int m_socket = -1;
};

}  // namespace timesync
