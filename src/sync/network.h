// The network as one Time Protocol exchange needs it: the socket layer, the computer's own name,
// a lookup of the server text, one TCP connection, one receive. Each call may wait, each within a
// time limit of its own; the exchange makes them on a worker thread, never on the window's. The
// program uses POSIX sockets over IPv4; tests use a fake or loopback servers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace timesync {

// What a lookup found: the official (canonical) name, possibly empty, and the first address.
struct HostEntry {
    std::string officialName;
    std::array<std::uint8_t, 4> address{};  // IPv4, network byte order
};

class Network {
public:
    virtual ~Network() = default;

    // Starts the socket layer; false when it cannot be started.
    [[nodiscard]] virtual bool startup() = 0;
    // Releases the socket layer and with it a socket still open.
    virtual void cleanup() = 0;
    // The computer's own host name.
    [[nodiscard]] virtual std::string hostName() = 0;
    // Looks the text up as a host name, then as a dotted IPv4 address with its reverse entry,
    // within the lookup time limit; none when nothing was found in time.
    [[nodiscard]] virtual std::optional<HostEntry> lookup(const std::string& serverText) = 0;
    // Creates the one IPv4 TCP socket; false on failure.
    [[nodiscard]] virtual bool createSocket() = 0;
    // Connects within the connect time limit; false on failure, refusal or time-out.
    [[nodiscard]] virtual bool connect(const std::array<std::uint8_t, 4>& address,
                                       std::uint16_t port) = 0;
    // One receive of at most `size` bytes within the receive time limit: the count, 0 when the
    // server closed without data, -1 on an error or time-out.
    [[nodiscard]] virtual int receive(std::uint8_t* buffer, std::size_t size) = 0;
    // Closes the socket.
    virtual void closeSocket() = 0;
};

}  // namespace timesync
