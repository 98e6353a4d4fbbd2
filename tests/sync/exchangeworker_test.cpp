// The exchange on its worker thread against a fake network whose lookup or receive the test
// holds: the view sees what the exchange on its own thread would show, in that order and only on
// its own thread; the view's thread never waits; one exchange at a time; and once the worker has
// gone, nothing the exchange still reports reaches the view, on either thread.
#include "sync/exchangeworker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fakenetwork.h"
#include "sync/recordingview.h"

namespace {

using namespace std::chrono_literals;
using synctest::RecordingView;
using testsupport::Bytes;
using testsupport::FakeNetwork;
using testsupport::Gate;
using timesync::ExchangeWorker;
using timesync::TimeReply;

// The view's thread of these tests is the test's own: it runs what the worker posts when the
// test lets it, as an event loop would.
class CallQueue {
public:
    ExchangeWorker::Post poster() {
        return [this](std::function<void()> call) {
            const std::lock_guard lock(m_mutex);
            m_calls.push_back(std::move(call));
            ++m_posted;
            m_changed.notify_all();
        };
    }

    // Runs posted calls until `done` holds; false if it does not within the limit.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_until(lock, deadline, [this] { return !m_calls.empty(); })) {
                return done();
            }
            std::function<void()> call = std::move(m_calls.front());
            m_calls.pop_front();
            lock.unlock();
            call();
        }
        return true;
    }
    // Runs whatever has been posted.
    void runPosted() {
        (void)runUntil([this] {
            const std::lock_guard lock(m_mutex);
            return m_calls.empty();
        });
    }
    int posted() {
        const std::lock_guard lock(m_mutex);
        return m_posted;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_calls;
    int m_posted = 0;
};

// A recording view that also notes whether every call came on the test's thread.
class ThreadCheckingView : public RecordingView {
public:
    bool onTestThread = true;

    void setPanelText(timesync::StatusPanel panel, std::string_view text) override {
        check();
        RecordingView::setPanelText(panel, text);
    }
    void setServerText(const std::string& text) override {
        check();
        RecordingView::setServerText(text);
    }
    void setPortText(const std::string& text) override {
        check();
        RecordingView::setPortText(text);
    }
    void repaintNow() override {
        check();
        RecordingView::repaintNow();
    }
    void setSynchronizeEnabled(bool on) override {
        check();
        RecordingView::setSynchronizeEnabled(on);
    }

private:
    void check() { onTestThread = onTestThread && std::this_thread::get_id() == m_testThread; }
    std::thread::id m_testThread = std::this_thread::get_id();
};

// Waits until the worker thread has let go of the network, that is, until it has ended.
bool threadEnds(const std::shared_ptr<FakeNetwork>& network) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (network.use_count() > 1) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

struct Arrangement {
    const char* name;
    std::string server;
    std::string port;
    void (*arrange)(FakeNetwork&);
};

TEST(ExchangeWorker, ViewSeesWhatTheExchangeOnItsOwnThreadShows) {
    const Arrangement cases[] = {
        {"four-byte reply", "time.example", "37", [](FakeNetwork&) {}},
        {"localhost, invalid port, refused", "LocalHost", "kaputt",
         [](FakeNetwork& n) { n.connectOk = false; }},
        {"not found", "time.example", "37", [](FakeNetwork& n) { n.entry.reset(); }},
        {"socket layer missing", "time.example", "37", [](FakeNetwork& n) { n.startupOk = false; }},
    };
    for (const Arrangement& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingView direct;
        direct.server = c.server;
        direct.port = c.port;
        FakeNetwork plain;
        c.arrange(plain);
        timesync::SynchronizeNow(plain, direct,
                                 [&direct](const TimeReply&) { direct.events.push_back("apply"); });

        CallQueue queue;
        ThreadCheckingView view;
        view.server = c.server;
        view.port = c.port;
        auto network = std::make_shared<FakeNetwork>();
        c.arrange(*network);
        std::vector<TimeReply> replies;
        bool finished = false;
        {
            ExchangeWorker worker(queue.poster());
            ASSERT_TRUE(worker.start(
                network, view,
                [&](const TimeReply& bytes) {
                    view.events.push_back("apply");
                    replies.push_back(bytes);
                },
                [&finished] { finished = true; }));
            EXPECT_TRUE(worker.running());
            ASSERT_TRUE(queue.runUntil([&finished] { return finished; }));
            EXPECT_FALSE(worker.running());
        }
        EXPECT_EQ(view.events, direct.events);
        EXPECT_EQ(view.server, direct.server);
        EXPECT_EQ(view.port, direct.port);
        EXPECT_TRUE(view.onTestThread);
        for (const TimeReply& bytes : replies) EXPECT_EQ(bytes, (TimeReply{1, 2, 3, 4}));
        EXPECT_TRUE(threadEnds(network));
    }
}

// The lookup waits for a name server that does not answer; the view's thread goes on.
TEST(ExchangeWorker, OneExchangeAtATimeAndTheViewNeverWaits) {
    CallQueue queue;
    RecordingView view;
    view.server = "time.example";
    auto network = std::make_shared<FakeNetwork>();
    network->connectOk = false;
    const auto lookup = std::make_shared<Gate>();
    network->lookupGate = lookup;
    ExchangeWorker worker(queue.poster());
    int finished = 0;
    const auto done = [&finished] { ++finished; };

    ASSERT_TRUE(worker.start(
        network, view, [](const TimeReply&) {}, done));
    ASSERT_TRUE(lookup->waitReached());
    queue.runPosted();
    EXPECT_FALSE(view.enabled);
    EXPECT_FALSE(worker.start(
        network, view, [](const TimeReply&) {}, done));
    EXPECT_EQ(network->startups, 1);
    EXPECT_TRUE(worker.running());

    lookup->open();
    ASSERT_TRUE(queue.runUntil([&finished] { return finished == 1; }));
    EXPECT_TRUE(view.enabled);
    EXPECT_EQ(view.panels[1], "Keine Verbindung zum Server");
    ASSERT_TRUE(threadEnds(network));

    // Over: the next one may start.
    ASSERT_TRUE(worker.start(
        network, view, [](const TimeReply&) {}, done));
    ASSERT_TRUE(queue.runUntil([&finished] { return finished == 2; }));
    EXPECT_EQ(network->startups, 2);
    EXPECT_TRUE(threadEnds(network));
}

// The worker and its view go while the receive still waits. The exchange's later reports are
// dropped: those it makes afterwards are never posted, and those already on their way do
// nothing when they arrive.
TEST(ExchangeWorker, ReportsAfterTheWorkerWentReachNothing) {
    for (const bool reportsOnTheirWay : {false, true}) {
        SCOPED_TRACE(reportsOnTheirWay ? "reports on their way" : "reports made afterwards");
        CallQueue queue;
        auto view = std::make_unique<RecordingView>();
        view->server = "time.example";
        auto network = std::make_shared<FakeNetwork>();
        network->reply = Bytes{0xC9, 0x42, 0xCD, 0x80};
        const auto receive = std::make_shared<Gate>();
        network->receiveGate = receive;
        const auto cleanup = Gate::opened();
        network->cleanupGate = cleanup;
        auto worker = std::make_unique<ExchangeWorker>(queue.poster());
        int handled = 0;
        ASSERT_TRUE(worker->start(
            network, *view, [&handled](const TimeReply&) { ++handled; },
            [&handled] { ++handled; }));
        ASSERT_TRUE(receive->waitReached());
        ASSERT_TRUE(queue.runUntil([&view] { return view->panels[1] == "Verbunden"; }));

        if (reportsOnTheirWay) {
            receive->open();
            ASSERT_TRUE(threadEnds(network));
        }
        const int postedBefore = queue.posted();
        worker.reset();
        view.reset();
        receive->open();
        ASSERT_TRUE(threadEnds(network));
        if (!reportsOnTheirWay) {
            EXPECT_EQ(queue.posted(), postedBefore);
        }
        queue.runPosted();
        EXPECT_EQ(handled, 0);
        EXPECT_TRUE(cleanup->waitReached());  // the exchange itself ran to its common end
    }
}

}  // namespace
