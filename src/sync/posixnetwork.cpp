// POSIX sockets for the Time Protocol exchange: IPv4 only, one TCP socket at a time, opened
// non-blocking and close-on-exec, so that poll() can put a time limit on connect and receive;
// the resolver runs on a thread that the lookup can leave behind when its limit has passed.
#include "posixnetwork.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace timesync {

namespace {

constexpr std::size_t kHostNameBufferSize = 256;  // 255 characters and the terminator

// Waits until one of `events` is signalled on fd or the limit has passed; interrupted waits
// go on with the time that is left. The signalled events, 0 on time-out, -1 on an error.
int waitFor(int fd, short events, std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const int timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
            left.count(), 0, std::numeric_limits<int>::max()));
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0) return entry.revents;
        if (ready == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

std::optional<HostEntry> lookupByName(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;

    std::optional<HostEntry> entry;
    if (found != nullptr && found->ai_family == AF_INET &&
        found->ai_addrlen >= sizeof(sockaddr_in)) {
        entry.emplace();
        if (found->ai_canonname != nullptr) entry->officialName = found->ai_canonname;
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        std::memcpy(entry->address.data(), &address->sin_addr, entry->address.size());
    }
    ::freeaddrinfo(found);
    return entry;
}

// A dotted IPv4 address is found only when it has a reverse entry, whose name is the
// official one.
std::optional<HostEntry> lookupByAddress(const std::string& text) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (::inet_aton(text.c_str(), &address.sin_addr) == 0) return std::nullopt;

    std::array<char, NI_MAXHOST> name{};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), sizeof address, name.data(),
                      name.size(), nullptr, 0, NI_NAMEREQD) != 0) {
        return std::nullopt;
    }
    HostEntry entry;
    entry.officialName = name.data();
    std::memcpy(entry.address.data(), &address.sin_addr, entry.address.size());
    return entry;
}

// What a lookup and its resolver thread share: the answer's slot. Whichever of the two goes
// last frees it.
struct LookupSlot {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    std::optional<HostEntry> entry;
};

}  // namespace

std::optional<HostEntry> PosixNetwork::resolve(const std::string& serverText) {
    if (std::optional<HostEntry> entry = lookupByName(serverText)) return entry;
    return lookupByAddress(serverText);
}

PosixNetwork::PosixNetwork(NetworkLimits limits, Resolver resolver)
    : m_limits(limits), m_resolver(std::move(resolver)) {}

PosixNetwork::~PosixNetwork() { closeSocket(); }

// POSIX sockets need no start; the step stays so that the exchange keeps its failure outcome.
bool PosixNetwork::startup() { return true; }

void PosixNetwork::cleanup() { closeSocket(); }

std::string PosixNetwork::hostName() {
    std::array<char, kHostNameBufferSize> name{};
    ::gethostname(name.data(), name.size() - 1);
    return name.data();
}

std::optional<HostEntry> PosixNetwork::lookup(const std::string& serverText) {
    if (serverText.find('\0') != std::string::npos) return std::nullopt;
    auto slot = std::make_shared<LookupSlot>();
    try {
        std::thread([slot, resolver = m_resolver, text = serverText] {
            std::optional<HostEntry> entry = resolver(text);
            const std::lock_guard lock(slot->mutex);
            slot->entry = std::move(entry);
            slot->done = true;
            slot->answered.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return std::nullopt;  // no thread, no lookup
    }
    std::unique_lock lock(slot->mutex);
    // The wait runs on the steady clock, so a setting of the clock meanwhile does not move it.
    if (!slot->answered.wait_for(lock, m_limits.lookup, [&slot] { return slot->done; })) {
        return std::nullopt;
    }
    return std::move(slot->entry);
}

bool PosixNetwork::createSocket() {
    closeSocket();
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    return m_socket >= 0;
}

bool PosixNetwork::connect(const std::array<std::uint8_t, 4>& address, std::uint16_t port) {
    if (m_socket < 0) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    std::memcpy(&target.sin_addr, address.data(), address.size());

    if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) {
        return true;
    }
    // An interrupted connect goes on in the background just like a non-blocking one.
    if (errno != EINPROGRESS && errno != EINTR) return false;
    if (waitFor(m_socket, POLLOUT, m_limits.connect) <= 0) return false;

    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}

int PosixNetwork::receive(std::uint8_t* buffer, std::size_t size) {
    if (m_socket < 0) return -1;
    if (waitFor(m_socket, POLLIN, m_limits.receive) <= 0) return -1;
    const std::size_t most = std::min<std::size_t>(size, std::numeric_limits<int>::max());
    const ssize_t count = ::recv(m_socket, buffer, most, 0);
    return static_cast<int>(count);
}

void PosixNetwork::closeSocket() {
    if (m_socket < 0) return;
    ::close(m_socket);
    m_socket = -1;
}

}  // namespace timesync
