// The network of the Time Protocol exchange on Linux: POSIX sockets over IPv4. The name lookup,
// connecting and receiving each have a time limit, so that neither a silent name server nor a
// server that never answers can hold the exchange for long.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "network.h"

namespace timesync {

struct NetworkLimits {
    std::chrono::milliseconds lookup{5000};
    std::chrono::milliseconds connect{3000};
    std::chrono::milliseconds receive{3000};
};

class PosixNetwork : public Network {
public:
    // A lookup that may block as long as the resolver likes: the name, then the dotted address.
    using Resolver = std::function<std::optional<HostEntry>(const std::string& serverText)>;

    // The system's resolver (getaddrinfo, then getnameinfo for a dotted address).
    [[nodiscard]] static std::optional<HostEntry> resolve(const std::string& serverText);

    explicit PosixNetwork(NetworkLimits limits = {}, Resolver resolver = &resolve);
    ~PosixNetwork() override;  // closes a socket still open
    PosixNetwork(const PosixNetwork&) = delete;
    PosixNetwork& operator=(const PosixNetwork&) = delete;

    bool startup() override;
    void cleanup() override;
    std::string hostName() override;
    // The resolver cannot be cut short, so it runs on a detached thread of its own that owns a
    // copy of the text and shares only its answer's slot with this call. Waits at most the
    // lookup limit; an answer that comes later is dropped there, and nothing that has gone
    // meanwhile is touched. Only the first address counts.
    std::optional<HostEntry> lookup(const std::string& serverText) override;
    bool createSocket() override;
    // Non-blocking connect, then waits at most the connect limit; a time-out is a failure.
    bool connect(const std::array<std::uint8_t, 4>& address, std::uint16_t port) override;
    // Waits at most the receive limit for data or the end of the connection, then one recv.
    int receive(std::uint8_t* buffer, std::size_t size) override;
    void closeSocket() override;

private:
    NetworkLimits m_limits;
    Resolver m_resolver;
    int m_socket = -1;
};

}  // namespace timesync
