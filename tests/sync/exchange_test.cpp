// The steps of one Time Protocol exchange against a fake network and a recording view: every
// outcome's text and panel, the greyed synchronise command, the order of the network calls, the
// server and port texts written back. Network and view log into one sequence.
#include "sync/exchange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fakenetwork.h"
#include "sync/recordingview.h"

namespace {

using synctest::RecordingView;
using testsupport::Bytes;
using testsupport::FakeNetwork;
using timesync::HostEntry;
using timesync::parsePortText;
using timesync::SynchronizeNow;
using timesync::TimeReply;

// Fixture for one exchange per run: the network writes its calls into `m_view.events`, so one
// vector shows network and view steps in their real order, and the tests compare that vector whole
// or check single entries.
class ExchangeTest : public ::testing::Test {
protected:
    // The exchange looks up whatever the server text holds, so every test starts with a known name
    // that then shows up as `lookup=time.example`.
    ExchangeTest() { m_view.server = "time.example"; }

    // A fresh window and network, as before the first run.
    void reset() {
        // Assigning a fresh view clears its events, panels, server, port and enabled flag; the
        // server text must then be set again because the fresh view no longer has it.
        m_view = RecordingView{};
        m_view.server = "time.example";
        // Rebuilding the network drops whatever the previous case arranged (missing entry, refused
        // connect, odd reply), so each table row starts from the fake's defaults.
        m_network = FakeNetwork{m_view.events};
        // Without this, a reply handed over in one case would break the `m_received.empty()` check
        // of every later case.
        m_received.clear();
    }

    void run() {
        // The handler logs `apply` into the same event list, so a test can check that the reply is
        // handed over after `close` and before `cleanup`.
        SynchronizeNow(m_network, m_view, [this](const TimeReply& bytes) {
            m_received.push_back(bytes);
            m_view.events.push_back("apply");
        });
    }

    // The common end ran: the socket layer released, the command enabled, nothing left open.
    void expectCommonEnd() {
        // Checked as an assertion so that the indexing from both ends below stays inside the
        // vector.
        ASSERT_GE(m_view.events.size(), 3u);
        EXPECT_EQ(m_view.events[0], "startup");
        EXPECT_EQ(m_view.events[1], "enabled=0");
        EXPECT_EQ(m_view.events[m_view.events.size() - 2], "cleanup");
        EXPECT_EQ(m_view.events.back(), "enabled=1");
        // Exactly one enable, and it is the last event, so the command is never re-enabled in the
        // middle of a run that later fails.
        EXPECT_EQ(std::count(m_view.events.begin(), m_view.events.end(), "enabled=1"), 1);
        EXPECT_TRUE(m_view.enabled);
        EXPECT_FALSE(m_network.socketOpen);
    }

    RecordingView m_view;
    FakeNetwork m_network{m_view.events};
    std::vector<TimeReply> m_received;
};

TEST_F(ExchangeTest, FourByteReplyRunsEveryStepInOrder) {
    // Any four bytes count as a good reply, and the test only checks that they reach the handler
    // unchanged.
    m_network.reply = Bytes{0xC9, 0x42, 0xCD, 0x80};
    run();
    // clang-format off
    const std::vector<std::string> expected{
        "startup", "enabled=0", "lookup=time.example", "panel0=time.example", "socket",
        "connect=37", "panel1=Verbunden", "receive", "close", "apply", "cleanup", "enabled=1"};
    // clang-format on
    EXPECT_EQ(m_view.events, expected);
    ASSERT_EQ(m_received.size(), 1u);
    EXPECT_EQ(m_received[0], (TimeReply{0xC9, 0x42, 0xCD, 0x80}));
    // The connect goes to the address carried by the fake's default host entry, not to anything
    // taken from the server text.
    EXPECT_EQ(m_network.connectedAddress, (std::array<std::uint8_t, 4>{192, 0, 2, 7}));
    // The exchange asks for up to ten bytes, more than the four it accepts, so a reply that is too
    // long shows up as a length other than four rather than being cut short.
    EXPECT_EQ(m_network.receiveSize, 10u);
    EXPECT_EQ(m_view.panels[1], "Verbunden");
}

// When startup fails, the exchange stops before greying the command. There is no cleanup and no
// enable, the command stays enabled, and panel 0 keeps its starting text.
TEST_F(ExchangeTest, SocketLayerThatCannotStartChangesOnlyPanelOne) {
    m_network.startupOk = false;
    run();
    const std::vector<std::string> expected{"startup", "panel1=Socket 1.01 erforderlich"};
    EXPECT_EQ(m_view.events, expected);
    EXPECT_TRUE(m_view.enabled);
    EXPECT_EQ(m_view.panels[0], "Gestartet");
}

TEST_F(ExchangeTest, EveryFailureEndsWithItsTextAndTheCommonEnd) {
    struct Case {
        const char* name;
        // Each row changes one default of the fresh fake network, so every row tests a single
        // failure.
        void (*arrange)(FakeNetwork&);
        const char* panel1;
        // Whether a connect was tried. The lookup and socket failures end before connecting, and
        // the others end after it.
        bool connects;
    };
    const Case cases[] = {
        {"no host entry", [](FakeNetwork& n) { n.entry.reset(); }, "Server nicht gefunden", false},
        {"socket not created", [](FakeNetwork& n) { n.socketOk = false; }, "Socket Fehler", false},
        {"connection refused", [](FakeNetwork& n) { n.connectOk = false; },
         "Keine Verbindung zum Server", true},
        {"receive error", [](FakeNetwork& n) { n.reply.reset(); }, "Keinen Timeserver gefunden",
         true},
        {"closed without data", [](FakeNetwork& n) { n.reply = Bytes{}; },
         "Keinen Timeserver gefunden", true},
        {"one byte", [](FakeNetwork& n) { n.reply = Bytes{1}; }, "Keinen Timeserver gefunden",
         true},
        {"three bytes",
         [](FakeNetwork& n) {
             n.reply = Bytes{1, 2, 3};
         },
         "Keinen Timeserver gefunden", true},
        {"five bytes", [](FakeNetwork& n) { n.reply = Bytes(5, 1); }, "Keinen Timeserver gefunden",
         true},
        {"more than ten bytes", [](FakeNetwork& n) { n.reply = Bytes(12, 1); },
         "Keinen Timeserver gefunden", true},
    };
    // Each row runs on a reset fixture, and `SCOPED_TRACE` names the row in any failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        c.arrange(m_network);
        run();
        EXPECT_EQ(m_view.panels[1], c.panel1);
        EXPECT_TRUE(m_received.empty());
        const bool connected =
            std::any_of(m_view.events.begin(), m_view.events.end(),
                        [](const std::string& e) { return e.starts_with("connect="); });
        EXPECT_EQ(connected, c.connects);
        expectCommonEnd();
    }
}

TEST_F(ExchangeTest, HostEntryNameGoesToPanelZeroAndAnEmptyOneToPanelOne) {
    // An entry with an empty official name leaves panel 0 at its starting text and puts the
    // interim `Server gefunden` into panel 1, which the later failure text then overwrites.
    m_network.entry = HostEntry{"", {127, 0, 0, 1}};
    m_network.connectOk = false;
    run();
    EXPECT_EQ(m_view.panels[0], "Gestartet");
    EXPECT_NE(std::find(m_view.events.begin(), m_view.events.end(), "panel1=Server gefunden"),
              m_view.events.end());
    EXPECT_EQ(m_view.panels[1], "Keine Verbindung zum Server");

    reset();
    // With a name, the name goes to panel 0 instead. Panel 1 is then written only once, with the
    // failure text, so no interim text appears.
    m_network.entry = HostEntry{"ntp.example.org", {127, 0, 0, 1}};
    m_network.connectOk = false;
    run();
    EXPECT_EQ(m_view.panels[0], "ntp.example.org");
    EXPECT_EQ(std::count_if(m_view.events.begin(), m_view.events.end(),
                            [](const std::string& e) { return e.starts_with("panel1="); }),
              1);
}

TEST_F(ExchangeTest, LocalhostInAnyCaseIsReplacedByTheOwnNameBeforeTheLookup) {
    // The match ignores case. The host name from the network replaces the text, is written back to
    // the server field and repainted before the lookup, so the window shows which name was looked
    // up.
    for (const char* text : {"localhost", "LocalHost", "LOCALHOST"}) {
        SCOPED_TRACE(text);
        // Only the events are cleared. The fake network and its host name stay the same across
        // iterations.
        m_view.events.clear();
        m_view.server = text;
        run();
        const std::vector<std::string> start{"startup",   "enabled=0", "hostName",
                                             "server=vm", "repaint",   "lookup=vm"};
        ASSERT_GE(m_view.events.size(), start.size());
        EXPECT_TRUE(std::equal(start.begin(), start.end(), m_view.events.begin()));
        EXPECT_EQ(m_view.server, "vm");
    }
    // Only the whole word matches. A trailing dot, a leading space, a suffix or a changed letter
    // is looked up as typed, directly after `enabled=0`.
    for (const char* text : {"localhost.", " localhost", "localhost2", "l0calhost"}) {
        SCOPED_TRACE(text);
        m_view.events.clear();
        m_view.server = text;
        run();
        EXPECT_EQ(m_view.events[2], std::string("lookup=") + text);
        EXPECT_EQ(m_view.server, text);
    }
}

TEST_F(ExchangeTest, ServerTextOver255CharactersIsNotLookedUp) {
    // A 256-character name skips the lookup: the run goes straight from the failure text to
    // `cleanup`, without any socket. The 255-character run below marks the boundary.
    m_view.server = std::string(256, 'a');
    run();
    const std::vector<std::string> expected{"startup", "enabled=0", "panel1=Server nicht gefunden",
                                            "cleanup", "enabled=1"};
    EXPECT_EQ(m_view.events, expected);

    m_view.events.clear();
    m_view.server = std::string(255, 'a');
    run();
    EXPECT_EQ(m_view.events[2], "lookup=" + std::string(255, 'a'));
}

TEST_F(ExchangeTest, InvalidPortTextWritesThirtySevenAndUsesIt) {
    // 65536 is out of range, so the exchange writes `37` back to the port field and repaints,
    // after creating the socket and before the connect, and then connects to port 37.
    m_view.port = "65536";
    run();
    // clang-format off
    const std::vector<std::string> expected{
        "startup",    "enabled=0", "lookup=time.example", "panel0=time.example", "socket",
        "port=37",    "repaint",   "connect=37",          "panel1=Verbunden",    "receive",
        "close",      "apply",     "cleanup",             "enabled=1"};
    // clang-format on
    EXPECT_EQ(m_view.events, expected);

    m_view.events.clear();
    // `$` marks hex: 0xFA5 = 15·256 + 10·16 + 5 = 4005. A valid text is used as it is and never
    // written back.
    m_view.port = "$FA5";
    run();
    EXPECT_EQ(m_view.port, "$FA5");
    EXPECT_NE(std::find(m_view.events.begin(), m_view.events.end(), "connect=4005"),
              m_view.events.end());
    EXPECT_EQ(std::find(m_view.events.begin(), m_view.events.end(), "port=37"),
              m_view.events.end());
}

TEST_F(ExchangeTest, HandlerThatThrowsStillGetsTheCommonEnd) {
    // The handler's exception reaches the caller, and the common end has still run before that:
    // the command is enabled and the socket is closed.
    EXPECT_THROW(SynchronizeNow(m_network, m_view,
                                [](const TimeReply&) { throw std::runtime_error("handler"); }),
                 std::runtime_error);
    EXPECT_EQ(m_view.events.back(), "enabled=1");
    EXPECT_TRUE(m_view.enabled);
    EXPECT_FALSE(m_network.socketOpen);
}

// Accepted forms are a decimal number with leading zeros, leading spaces or a `+`, and a hex
// number after `$`, `x`, `X`, `0x` or `0X` in any digit case. For example `$25` is 0x25 = 2·16 + 5
// = 37. Trailing whitespace, a sign before hex, 0, anything over 65535, overflow and bare prefixes
// all give no port.
TEST(ParsePortText, WholeTextIntegerInOneToPortMax) {
    struct Case {
        const char* text;
        std::optional<int> port;
    };
    // clang-format off
    const Case cases[] = {
        {"37", 37},       {"4037", 4037},   {"65535", 65535},  {"1", 1},
        {"0037", 37},     {"  37", 37},     {"+37", 37},       {"$25", 37},
        {"$fFfF", 65535}, {"x25", 37},      {"X25", 37},       {"0x25", 37},
        {"0X25", 37},     {"-$25", {}},     {"", {}},          {" ", {}},
        {"0", {}},        {"65536", {}},    {"-1", {}},        {"-37", {}},
        {"37 ", {}},      {"37\t", {}},     {"abc", {}},       {"3 7", {}},
        {"$", {}},        {"0x", {}},       {"x", {}},         {"+", {}},
        {"--37", {}},     {"$10000", {}},   {"99999999999999999999", {}},
        {"25h", {}},      {"0x-25", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The quotes make the empty text and the whitespace texts readable in a failure message.
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parsePortText(c.text), c.port);
    }
}

}  // namespace
