// The exchange over real sockets: loopback servers started here on 127.0.0.1 with ephemeral
// ports play every server behaviour, a resolver of the test holds a lookup past its limit, and
// xinetd's built-in RFC 868 service is the real server nobody here wrote. After every case the
// process holds exactly the descriptors it held before.
#include "sync/posixnetwork.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fakenetwork.h"
#include "sync/exchange.h"
#include "sync/recordingview.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using synctest::RecordingView;
using timesync::PosixNetwork;
using timesync::TimeReply;

// The Time Protocol counts seconds from 1900, so the xinetd test subtracts this to compare the
// reply with `std::time`, which counts from 1970.
constexpr std::int64_t kSecondsFrom1900To1970 = 2208988800;  // RFC 868

// The count includes `.`, `..` and the descriptor `opendir` holds. These are the same on every
// call, so comparing two counts still shows whether a descriptor was left open.
int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++count;
        ::closedir(dir);
    }
    return count;
}

// Both fields are stored in network byte order, and port 0 lets `bind` pick an ephemeral port.
sockaddr_in loopbackAddress(std::uint16_t port, in_addr_t address = htonl(INADDR_LOOPBACK)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = address;
    return a;
}

// A listening TCP socket on an ephemeral port; -1 on failure.
int listenOn(in_addr_t address, int backlog, std::uint16_t& port) {
    // The listeners are close-on-exec so the process spawned by the xinetd test does not inherit
    // them.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAddress(0, address);
    socklen_t length = sizeof a;
    // If any step fails, the socket is closed. `getsockname` reads back the port the kernel chose
    // for port 0.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// A port on 127.0.0.1 that was free a moment ago and has no listener.
std::uint16_t freePort() {
    // Binding to port 0 and closing right away leaves a port that is normally refused, though
    // another process could take it in between.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopbackAddress(0);
    socklen_t length = sizeof a;
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    (void)::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Accepts one connection on its own thread and plays a behaviour on it.
class LoopbackServer {
public:
    using Behaviour = std::function<void(int connection, const std::atomic<bool>& stop)>;

    // The thread is started only when listening succeeded, so `listening()` false means nothing
    // runs and nothing needs joining.
    explicit LoopbackServer(Behaviour behaviour, in_addr_t address = htonl(INADDR_LOOPBACK)) {
        m_listener = listenOn(address, 4, m_port);
        if (m_listener >= 0) m_thread = std::thread([this, behaviour] { serve(behaviour); });
    }
    // Joining first lets the serve thread stop polling the listener before it is closed.
    ~LoopbackServer() {
        finish();
        if (m_listener >= 0) ::close(m_listener);
    }

    bool listening() const { return m_listener >= 0; }
    std::uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted; }
    // Ends the behaviour and closes the accepted connection.
    void finish() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    // `poll` waits at most 20 ms at a time so the stop flag is seen soon. The thread accepts at
    // most one connection, then closes it and returns, so `accepted()` is 0 or 1, and later
    // clients stay unaccepted in the backlog.
    void serve(const Behaviour& behaviour) {
        pollfd entry{m_listener, POLLIN, 0};
        while (!m_stop) {
            if (::poll(&entry, 1, 20) <= 0) continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            ++m_accepted;
            behaviour(connection, m_stop);
            ::close(connection);
            return;
        }
    }

    int m_listener = -1;
    std::uint16_t m_port = 0;
    // These are atomic because the test thread reads them while the serve thread writes them.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

LoopbackServer::Behaviour sends(Bytes bytes) {
    // The bytes go out in one send. Returning lets `serve` close the connection, so the client
    // sees the end of the data, and an empty vector means an immediate close. `MSG_NOSIGNAL`
    // prevents a SIGPIPE if the client has already gone.
    return [bytes](int connection, const std::atomic<bool>&) {
        ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    };
}

// Stays silent until the client has gone or the test ends.
void staysSilent(int connection, const std::atomic<bool>& stop) {
    // Data from the client is read and ignored. Only a `recv` of 0 or an error, meaning the client
    // closed, ends the silence early.
    pollfd entry{connection, POLLIN, 0};
    char byte = 0;
    while (!stop) {
        if (::poll(&entry, 1, 20) > 0 && ::recv(connection, &byte, 1, 0) <= 0) return;
    }
}

struct Result {
    RecordingView view;
    std::vector<TimeReply> replies;
    std::chrono::steady_clock::duration elapsed{};
};

Result synchronize(PosixNetwork& network, const std::string& server, const std::string& port) {
    Result r;
    r.view.server = server;
    r.view.port = port;
    // The steady clock times the whole exchange, so the tests can check that it ends after a limit
    // and not long after it.
    const auto start = std::chrono::steady_clock::now();
    timesync::SynchronizeNow(network, r.view,
                             [&r](const TimeReply& bytes) { r.replies.push_back(bytes); });
    r.elapsed = std::chrono::steady_clock::now() - start;
    return r;
}

// The command was greyed at the start and enabled again at the very end.
void expectCommandGreyedThenEnabled(const RecordingView& view) {
    // The real network writes nothing into the view's log, so unlike with the fake, the first
    // event is the greying itself.
    ASSERT_FALSE(view.events.empty());
    EXPECT_EQ(view.events.front(), "enabled=0");
    EXPECT_EQ(view.events.back(), "enabled=1");
}

struct ReplyCase {
    const char* name;
    LoopbackServer::Behaviour behaviour;
    const char* panel1;
    bool handedOver;
};

TEST(PosixNetworkReply, EachServerBehaviourGivesItsOutcomeAndLeavesNoDescriptor) {
    const Bytes fourBytes{0xC9, 0x42, 0xCD, 0x80};
    const ReplyCase cases[] = {
        {"four bytes", sends(fourBytes), "Verbunden", true},
        {"closed without data", sends({}), "Keinen Timeserver gefunden", false},
        {"one byte", sends({0xC9}), "Keinen Timeserver gefunden", false},
        {"three bytes", sends({0xC9, 0x42, 0xCD}), "Keinen Timeserver gefunden", false},
        {"four bytes in two pieces",
         [](int c, const std::atomic<bool>&) {
             // The case expects failure: only the first two bytes have arrived when the exchange
             // judges the reply, and the rest come 300 ms later.
             const std::uint8_t bytes[] = {0xC9, 0x42, 0xCD, 0x80};
             ::send(c, bytes, 2, MSG_NOSIGNAL);
             std::this_thread::sleep_for(300ms);
             ::send(c, bytes + 2, 2, MSG_NOSIGNAL);
         },
         "Keinen Timeserver gefunden", false},
        {"five bytes", sends(Bytes(5, 0xC9)), "Keinen Timeserver gefunden", false},
        {"ten bytes", sends(Bytes(10, 0xC9)), "Keinen Timeserver gefunden", false},
        {"more than ten bytes", sends(Bytes(64, 0xC9)), "Keinen Timeserver gefunden", false},
        // Reset once the client waits in its receive (a reset before the client has seen its
        // connection made would fail the connect instead).
        {"reset",
         [](int c, const std::atomic<bool>&) {
             std::this_thread::sleep_for(200ms);
             // A linger of zero makes the close that `serve` does next send a reset instead of an
             // orderly end.
             const linger abort{1, 0};
             ::setsockopt(c, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
         },
         "Keinen Timeserver gefunden", false},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server(c.behaviour);
        ASSERT_TRUE(server.listening());
        // Counted after the listener exists and compared after `finish` has closed the accepted
        // connection, so only descriptors of the exchange itself can differ.
        const int before = openDescriptors();
        PosixNetwork network({.connect = 2s, .receive = 2s});
        Result r = synchronize(network, "127.0.0.1", std::to_string(server.port()));
        server.finish();
        EXPECT_EQ(openDescriptors(), before);

        // For a numeric server text, the looked-up entry's name is that text.
        EXPECT_EQ(r.view.panels[0], "127.0.0.1");
        EXPECT_EQ(r.view.panels[1], c.panel1);
        EXPECT_EQ(server.accepted(), 1);
        ASSERT_EQ(r.replies.size(), c.handedOver ? 1u : 0u);
        if (c.handedOver) {
            EXPECT_EQ(r.replies[0], (TimeReply{0xC9, 0x42, 0xCD, 0x80}));
        }
        expectCommandGreyedThenEnabled(r.view);
    }
}

TEST(PosixNetworkReply, SilentServerEndsWithinTheReceiveLimit) {
    LoopbackServer server(staysSilent);
    ASSERT_TRUE(server.listening());
    const int before = openDescriptors();
    // The receive limit is short, and the 1.5 s margin on top allows for a slow machine.
    PosixNetwork network({.connect = 2s, .receive = 300ms});
    Result r = synchronize(network, "127.0.0.1", std::to_string(server.port()));
    server.finish();
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(r.view.panels[1], "Keinen Timeserver gefunden");
    EXPECT_TRUE(r.replies.empty());
    EXPECT_GE(r.elapsed, 300ms);
    EXPECT_LT(r.elapsed, 300ms + 1500ms);
    expectCommandGreyedThenEnabled(r.view);
}

TEST(PosixNetworkConnect, RefusedPortGivesNoConnection) {
    const std::uint16_t port = freePort();
    const int before = openDescriptors();
    PosixNetwork network({.connect = 2s, .receive = 2s});
    Result r = synchronize(network, "127.0.0.1", std::to_string(port));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(r.view.panels[1], "Keine Verbindung zum Server");
    expectCommandGreyedThenEnabled(r.view);
}

// A listener whose backlog is full drops further connection requests, so connect never ends
// by itself.
TEST(PosixNetworkConnect, ConnectionThatRunsOutOfTimeGivesNoConnection) {
    std::uint16_t port = 0;
    // With a backlog of 0, the three non-blocking connects fill the accept queue. The pause lets
    // their handshakes settle, so the exchange's own connect can only run into its 300 ms limit.
    const int listener = listenOn(htonl(INADDR_LOOPBACK), 0, port);
    ASSERT_GE(listener, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const sockaddr_in a = loopbackAddress(port);
        (void)::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        fillers.push_back(fd);
    }
    std::this_thread::sleep_for(100ms);

    const int before = openDescriptors();
    PosixNetwork network({.connect = 300ms, .receive = 2s});
    Result r = synchronize(network, "127.0.0.1", std::to_string(port));
    // Counted before the fillers are closed, because they were already open when `before` was
    // taken.
    EXPECT_EQ(openDescriptors(), before);
    for (int fd : fillers) ::close(fd);
    ::close(listener);

    EXPECT_EQ(r.view.panels[1], "Keine Verbindung zum Server");
    EXPECT_GE(r.elapsed, 300ms);
    EXPECT_LT(r.elapsed, 300ms + 1500ms);
    expectCommandGreyedThenEnabled(r.view);
}

TEST(PosixNetworkLookup, NameThatDoesNotResolveIsNotFound) {
    const int before = openDescriptors();
    PosixNetwork network({.connect = 2s, .receive = 2s});
    // A name in the `.invalid` domain never resolves, and since nothing is found, panel 0 keeps
    // its starting text.
    Result r = synchronize(network, "time.talvanir.invalid", "37");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(r.view.panels[1], "Server nicht gefunden");
    EXPECT_EQ(r.view.panels[0], "Gestartet");
    expectCommandGreyedThenEnabled(r.view);
}

// A resolver that takes longer than the lookup limit, as with a name server that never answers:
// the exchange ends as "Server nicht gefunden" once the limit has passed, and the resolver's
// answer, coming after the network has gone, touches nothing that went with it.
TEST(PosixNetworkLookup, ResolverThatOutlastsTheLimitIsLeftBehind) {
    const auto held = std::make_shared<testsupport::Gate>();
    // The resolver is injected and blocks at the gate, so the lookup can only end through its 300
    // ms limit.
    auto network = std::make_unique<PosixNetwork>(
        timesync::NetworkLimits{.lookup = 300ms},
        [held](const std::string&) -> std::optional<timesync::HostEntry> {
            held->pass();
            return timesync::HostEntry{"late.example", {127, 0, 0, 1}};
        });
    Result r = synchronize(*network, "time.example", "37");
    // A wait of 0 ms: the resolver already reached the gate before the exchange returned.
    EXPECT_TRUE(held->waitReached(0ms));
    EXPECT_EQ(r.view.panels[1], "Server nicht gefunden");
    EXPECT_EQ(r.view.panels[0], "Gestartet");
    EXPECT_GE(r.elapsed, 300ms);
    EXPECT_LT(r.elapsed, 300ms + 1500ms);
    expectCommandGreyedThenEnabled(r.view);

    // The network goes before the gate opens, so the late answer arrives with nothing left to
    // receive it.
    network.reset();
    held->open();
    // The resolver's thread ends, and with it its share of the gate.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The resolver's lambda holds a copy of the gate pointer. A count of 1 means its thread has
    // ended and dropped that copy.
    while (held.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(held.use_count(), 1);
}

// What this machine's resolver itself says about a name, asked directly for the first IPv4
// address and the canonical name; nothing when the name does not resolve.
std::optional<timesync::HostEntry> resolverAnswer(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The canonical name fills `officialName`, mirroring what the exchange shows in panel 0.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return std::nullopt;
    timesync::HostEntry entry;
    if (found->ai_canonname != nullptr) entry.officialName = found->ai_canonname;
    // Only the first IPv4 result is used, and its four bytes are copied in network order.
    std::memcpy(entry.address.data(),
                &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr,
                entry.address.size());
    ::freeaddrinfo(found);
    return entry;
}

// Whether the computer's own name resolves is the machine's business (a bare install or a
// container often has no entry for it): the test expects what the resolver answers.
TEST(PosixNetworkLookup, LocalHostIsReplacedByThisComputersName) {
    PosixNetwork network;
    const std::string ownName = network.hostName();
    ASSERT_FALSE(ownName.empty());
    const std::optional<timesync::HostEntry> own = resolverAnswer(ownName);
    // Even when the name does not resolve, it is still written back to the server field before the
    // failed lookup.
    if (!own) {
        Result r = synchronize(network, "LocalHost", "37");
        EXPECT_EQ(r.view.server, ownName);
        EXPECT_EQ(r.view.panels[1], "Server nicht gefunden");
        EXPECT_TRUE(r.replies.empty());
        expectCommandGreyedThenEnabled(r.view);
        return;
    }
    // The server below binds to the resolved address itself, which only runs when that address
    // starts with 127.
    if (own->address[0] != 127) GTEST_SKIP() << ownName << " is no loopback address here";

    in_addr_t address = 0;
    // Both sides are in network byte order, so the bytes are copied as they are.
    std::memcpy(&address, own->address.data(), sizeof address);
    LoopbackServer server(sends({0xC9, 0x42, 0xCD, 0x80}), address);
    ASSERT_TRUE(server.listening());
    const int before = openDescriptors();
    Result r = synchronize(network, "LocalHost", std::to_string(server.port()));
    server.finish();
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(r.view.server, ownName);
    EXPECT_EQ(r.view.panels[0], own->officialName);
    EXPECT_EQ(r.replies.size(), 1u);
    expectCommandGreyedThenEnabled(r.view);
}

TEST(PosixNetworkPort, PortTextsReachTheServerOrFallBackToThirtySeven) {
    for (const auto& format :
         {std::string("%d"), std::string("  %d"), std::string("+%d"), std::string("$%X"),
          std::string("$%x"), std::string("0x%x"), std::string("x%X"), std::string("00%d")}) {
        LoopbackServer server(sends({0xC9, 0x42, 0xCD, 0x80}));
        ASSERT_TRUE(server.listening());
        char text[32];
        std::snprintf(text, sizeof text, format.c_str(), server.port());
        SCOPED_TRACE(text);
        PosixNetwork network({.connect = 2s, .receive = 2s});
        Result r = synchronize(network, "127.0.0.1", text);
        server.finish();
        EXPECT_EQ(server.accepted(), 1);
        // A valid text is left as typed.
        EXPECT_EQ(r.view.port, text);
        EXPECT_EQ(r.replies.size(), 1u);
    }
    // An invalid text is replaced by `37` and the connect goes to port 37, so the test's server
    // never accepts a connection.
    for (const char* text : {"", "0", "65536", "-1", "4037 ", "abc", "$10000"}) {
        SCOPED_TRACE(std::string("\"") + text + "\"");
        LoopbackServer server(sends({0xC9, 0x42, 0xCD, 0x80}));
        const int before = openDescriptors();
        PosixNetwork network({.connect = 2s, .receive = 2s});
        Result r = synchronize(network, "127.0.0.1", text);
        server.finish();
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(server.accepted(), 0);
        EXPECT_EQ(r.view.port, "37");
        expectCommandGreyedThenEnabled(r.view);
    }
}

TEST(PosixNetworkSocket, SocketIsCloseOnExecAndNeverLeaked) {
    const int before = openDescriptors();
    {
        PosixNetwork network;
        ASSERT_TRUE(network.createSocket());
        // The second call closes the first socket, so only one extra descriptor is open.
        ASSERT_TRUE(network.createSocket());  // a second socket replaces the first
        EXPECT_EQ(openDescriptors(), before + 1);
        // Every socket in the process within the first 1024 descriptors must be close-on-exec,
        // including sockets of any other part of the process.
        for (int fd = 0; fd < 1024; ++fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            struct stat info {};
            if (flags >= 0 && ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode)) {
                EXPECT_TRUE(flags & FD_CLOEXEC) << "descriptor " << fd;
            }
        }
        network.cleanup();
        EXPECT_EQ(openDescriptors(), before);
        // Leaving this socket open checks that destruction alone closes it.
        ASSERT_TRUE(network.createSocket());
    }  // destroyed with the socket open
    EXPECT_EQ(openDescriptors(), before);
}

// ---- xinetd's built-in time service, the server nobody here wrote ----

// xinetd started by the tests' one starter script, which prints the port once xinetd listens
// and stops it on SIGTERM. Stopped by its own process id when the object goes, whatever the
// test's outcome.
class XinetdTimeService {
public:
    XinetdTimeService() {
        // A fresh directory per service keeps its configuration and logs apart. If `mkdtemp`
        // fails, `m_dir` stays empty and `start` fails.
        char dir[] = "/tmp/talvanir-xinetd-XXXXXX";
        if (::mkdtemp(dir) != nullptr) m_dir = dir;
    }
    ~XinetdTimeService() {
        // The service is stopped before its directory is removed.
        stop();
        std::error_code error;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, error);
    }
    XinetdTimeService(const XinetdTimeService&) = delete;
    XinetdTimeService& operator=(const XinetdTimeService&) = delete;

    // Starts the starter and waits for its port line.
    bool start() {
        int out[2];
        if (m_dir.empty() || ::pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // `dup2` onto descriptor 1 clears close-on-exec on the copy, so the child writes to the
        // pipe while the original pipe ends still close on exec.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> args{"python3", TALVANIR_XINETD_STARTER, m_dir};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int failed =
            ::posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // When spawning fails, `m_pid` is -1, so the read loop and `stop` both do nothing.
        if (failed != 0) m_pid = -1;
        std::string line;
        pollfd entry{out[0], POLLIN, 0};
        char c = 0;
        // The loop reads one byte at a time up to the newline, and each wait lasts up to 15 s,
        // covering the starter's startup.
        while (m_pid > 0 && ::poll(&entry, 1, 15000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        // `atoi` gives 0 for an empty or non-numeric line, which `start` reports as failure.
        m_port = static_cast<std::uint16_t>(std::atoi(line.c_str()));
        return m_port != 0;
    }

    std::uint16_t port() const { return m_port; }
    std::string log() const {
        std::string all;
        for (const char* name : {"/xinetd.log", "/xinetd-service.log"}) {
            // A missing log file simply adds nothing.
            std::ifstream in(m_dir + name);
            all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return all;
    }

private:
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    std::string m_dir;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

TEST(PosixNetworkXinetd, RealTimeServerGivesTheCurrentTime) {
    XinetdTimeService service;
    ASSERT_TRUE(service.start()) << "xinetd did not listen:\n" << service.log();

    const int before = openDescriptors();
    PosixNetwork network;
    Result r = synchronize(network, "127.0.0.1", std::to_string(service.port()));
    EXPECT_EQ(openDescriptors(), before);

    EXPECT_EQ(r.view.panels[1], "Verbunden") << service.log();
    ASSERT_EQ(r.replies.size(), 1u);
    const TimeReply& b = r.replies[0];
    // The four bytes are read big-endian. `b[0]` is widened first so that shifting it by 24 cannot
    // overflow an int. For example, bytes 0, 0, 1, 2 give 258.
    const std::int64_t since1900 = (std::int64_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    // A two-second tolerance covers the reply's whole-second resolution and the time between reply
    // and check.
    EXPECT_NEAR(static_cast<double>(since1900 - kSecondsFrom1900To1970),
                static_cast<double>(std::time(nullptr)), 2.0);
    expectCommandGreyedThenEnabled(r.view);
}

}  // namespace
