// The exchange on a worker thread. The thread owns copies of what it reads (the server and port
// texts) and a share of the mailbox through which its view calls go; the worker's owner closes
// the mailbox when it goes, after which nothing reaches the view, on either thread.
#include "sync/exchangeworker.h"

#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace timesync {

// Shared by the worker and its threads; the last of them frees it.
struct ExchangeWorker::Mailbox {
    std::mutex mutex;
    bool open = true;
    Post post;

    [[nodiscard]] bool isOpen() {
        const std::lock_guard lock(mutex);
        return open;
    }
    void close() {
        const std::lock_guard lock(mutex);
        open = false;
    }
};

namespace {

using Mailbox = ExchangeWorker::Mailbox;

// Hands a call to the view's thread while the worker lives. The check is made again there,
// where the worker goes, so a call already on its way when it went is dropped too.
void send(const std::shared_ptr<Mailbox>& box, std::function<void()> call) {
    const std::lock_guard lock(box->mutex);
    if (!box->open) return;
    box->post([box, call = std::move(call)] {
        if (box->isOpen()) call();
    });
}

// The view as the worker thread sees it: the texts it reads are its own copies, and every
// change goes to the real view by the mailbox.
class PostingView : public SyncView {
public:
    PostingView(std::shared_ptr<Mailbox> box, SyncView& view, std::string server, std::string port)
        : m_box(std::move(box)),
          m_view(&view),
          m_server(std::move(server)),
          m_port(std::move(port)) {}

    void setPanelText(StatusPanel panel, std::string_view text) override {
        send(m_box,
             [view = m_view, panel, text = std::string(text)] { view->setPanelText(panel, text); });
    }
    std::string serverText() override { return m_server; }
    void setServerText(const std::string& text) override {
        m_server = text;
        send(m_box, [view = m_view, text] { view->setServerText(text); });
    }
    std::string portText() override { return m_port; }
    void setPortText(const std::string& text) override {
        m_port = text;
        send(m_box, [view = m_view, text] { view->setPortText(text); });
    }
    void repaintNow() override {
        send(m_box, [view = m_view] { view->repaintNow(); });
    }
    void setSynchronizeEnabled(bool enabled) override {
        send(m_box, [view = m_view, enabled] { view->setSynchronizeEnabled(enabled); });
    }

private:
    std::shared_ptr<Mailbox> m_box;
    SyncView* m_view;  // used on the view's thread only, while the mailbox is open
    std::string m_server;
    std::string m_port;
};

}  // namespace

ExchangeWorker::ExchangeWorker(Post post) : m_mailbox(std::make_shared<Mailbox>()) {
    m_mailbox->post = std::move(post);
}

ExchangeWorker::~ExchangeWorker() { m_mailbox->close(); }

bool ExchangeWorker::start(std::shared_ptr<Network> network, SyncView& view,
                           ReceivedTimeHandler applyReceivedTime, std::function<void()> finished) {
    if (m_running) return false;
    // Runs on the view's thread, and only while this worker lives.
    std::function<void()> end = [this, finished = std::move(finished)] {
        m_running = false;
        if (finished) finished();
    };
    m_running = true;
    try {
        std::thread([box = m_mailbox, network = std::move(network),
                     postingView = PostingView(m_mailbox, view, view.serverText(), view.portText()),
                     apply = std::move(applyReceivedTime), end = std::move(end)]() mutable {
            try {
                SynchronizeNow(*network, postingView, [&box, &apply](const TimeReply& bytes) {
                    send(box, [apply, bytes] { apply(bytes); });
                });
            } catch (...) {
                // The common end has run all the same; the exchange is over.
            }
            send(box, std::move(end));
        }).detach();
    } catch (const std::system_error&) {
        m_running = false;
        return false;
    }
    return true;
}

}  // namespace timesync
