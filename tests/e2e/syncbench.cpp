// Times one synchronisation against a loopback Time Protocol server (RFC 868 over TCP, e.g. the
// local xinetd): from the command to the clock setting, round after round, and the time until a
// server that accepts and never answers is given up. The clock only records: the real clock is
// never set. Used by tests/e2e/benchmark.py; not a test.
//
//   talvanir_syncbench <port> <rounds>   one line per round: "us <microseconds>" or "failed <text>"
//   talvanir_syncbench --silent <rounds> a silent listener of its own; "ms <milliseconds> <text>"
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "sync/correction.h"
#include "sync/exchange.h"
#include "sync/linuxclock.h"
#include "sync/posixnetwork.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the real local clock, records the moment of a setting instead of making it.
class RecordingClock : public timesync::LinuxClock {
public:
    timesync::SetClockResult setTime(timesync::DateTime) override {
        setAt = Clock::now();
        return {};
    }
    timesync::SetClockResult setLocalTime(const timesync::DateFields&) override {
        setAt = Clock::now();
        return {};
    }
    std::optional<Clock::time_point> setAt;
};

class BenchView : public timesync::SyncView {
public:
    explicit BenchView(int port) : m_port(std::to_string(port)) {}
    void setPanelText(timesync::StatusPanel panel, std::string_view text) override {
        if (panel == timesync::StatusPanel::Message) lastMessage = text;
    }
    std::string serverText() override { return "127.0.0.1"; }
    void setServerText(const std::string&) override {}
    std::string portText() override { return m_port; }
    void setPortText(const std::string&) override {}
    void repaintNow() override {}
    void setSynchronizeEnabled(bool) override {}
    std::string lastMessage;

private:
    std::string m_port;
};

// A loopback listener that never accepts: the kernel completes the connection, nobody answers.
int silentListener(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("silent listener");
        std::exit(2);
    }
    port = ntohs(address.sin_port);
    return fd;
}

// One synchronisation; the time from the call to the clock setting, or to the return when the
// clock was not set.
std::pair<Clock::duration, bool> synchronizeOnce(int port, std::string& message) {
    timesync::PosixNetwork network;
    BenchView view(port);
    RecordingClock clock;
    const timesync::CorrectionSettings settings;
    const Clock::time_point start = Clock::now();
    timesync::SynchronizeNow(network, view, [&](const timesync::TimeReply& reply) {
        (void)timesync::ApplyReceivedTime(reply, settings, clock);
    });
    const Clock::time_point end = Clock::now();
    message = view.lastMessage;
    if (clock.setAt) return {*clock.setAt - start, true};
    return {end - start, false};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <port>|--silent <rounds>\n", argv[0]);
        return 2;
    }
    const bool silent = std::string(argv[1]) == "--silent";
    const int rounds = std::atoi(argv[2]);
    int port = silent ? 0 : std::atoi(argv[1]);
    const int listener = silent ? silentListener(port) : -1;

    const timesync::NetworkLimits limits;
    std::printf("connect_limit_ms %lld\nreceive_limit_ms %lld\n",
                static_cast<long long>(limits.connect.count()),
                static_cast<long long>(limits.receive.count()));
    for (int round = 0; round < rounds; ++round) {
        std::string message;
        const auto [took, set] = synchronizeOnce(port, message);
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
        if (silent)
            std::printf("ms %.1f %s\n", static_cast<double>(us) / 1000.0, message.c_str());
        else if (set)
            std::printf("us %lld\n", static_cast<long long>(us));
        else
            std::printf("failed %s\n", message.c_str());
        std::fflush(stdout);
    }
    if (listener >= 0) ::close(listener);
    return 0;
}
