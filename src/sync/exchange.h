// One Time Protocol exchange (RFC 868 over TCP, port 37 by default): find the server, connect,
// receive once, close, and hand exactly four bytes to the received-time correction. Every outcome
// is reported as a German text in the status panels of the view.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "sync/correction.h"
#include "sync/network.h"
#include "sync/synctexts.h"

namespace timesync {

// What the exchange reports to and reads from: the main window in the program, a fake in tests.
class SyncView {
public:
    virtual ~SyncView() = default;
    // Panels RunState and Message; the text is one of synctext's or a server's name.
    virtual void setPanelText(StatusPanel panel, std::string_view text) = 0;
    [[nodiscard]] virtual std::string serverText() = 0;
    virtual void setServerText(const std::string& text) = 0;
    [[nodiscard]] virtual std::string portText() = 0;
    virtual void setPortText(const std::string& text) = 0;
    virtual void repaintNow() = 0;
    // Command 98 in the window's menu and the tray item "Datum Uhrzeit synchronisieren".
    virtual void setSynchronizeEnabled(bool enabled) = 0;
};

// Called with the four bytes of a reply of exactly four bytes.
using ReceivedTimeHandler = std::function<void(const TimeReply&)>;

// The port of a port text: the whole text as an integer (leading blanks, a sign, then decimal
// digits or hexadecimal ones after "$", "x" or "0x"). Empty when the text is no such integer or
// the value lies outside 1..65535; the exchange then uses port 37.
[[nodiscard]] std::optional<int> parsePortText(std::string_view text);

// The whole exchange; returns when it is over, within the network's time limits.
void SynchronizeNow(Network& network, SyncView& view, const ReceivedTimeHandler& applyReceivedTime);

}  // namespace timesync
