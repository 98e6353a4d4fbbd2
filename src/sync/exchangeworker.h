// One Time Protocol exchange at a time on a thread of its own, so that the thread that shows its
// reports (the window's) never waits on the network. The exchange is SynchronizeNow itself; only
// its view's calls travel: they reach the real view on its own thread, in their order.
#pragma once

#include <functional>
#include <memory>

#include "sync/exchange.h"
#include "sync/network.h"

namespace timesync {

class ExchangeWorker {
public:
    // Runs a call later on the view's thread, after every call given to it before.
    using Post = std::function<void(std::function<void()>)>;

    explicit ExchangeWorker(Post post);
    // Leaves a running exchange behind: its thread ends by itself within the network's limits,
    // and nothing it reports afterwards reaches the view or the handlers.
    ~ExchangeWorker();
    ExchangeWorker(const ExchangeWorker&) = delete;
    ExchangeWorker& operator=(const ExchangeWorker&) = delete;

    // True from a start until its `finished` has run on the view's thread.
    [[nodiscard]] bool running() const { return m_running; }

    // Runs SynchronizeNow over `network` on a new thread, with copies of the view's server and
    // port texts taken now. The exchange's calls on the view, the hand-over of a reply to
    // `applyReceivedTime` and at last `finished` run on the view's thread, through `post`.
    // False, with nothing done, while an exchange runs (or when no thread can be made). The
    // view must outlive this worker; the thread keeps the network as long as it needs it.
    [[nodiscard]] bool start(std::shared_ptr<Network> network, SyncView& view,
                             ReceivedTimeHandler applyReceivedTime, std::function<void()> finished);

    struct Mailbox;

private:
    std::shared_ptr<Mailbox> m_mailbox;
    bool m_running = false;
};

}  // namespace timesync
