// One Time Protocol exchange (RFC 868 over TCP): the server sends four bytes as soon as the
// connection is made and closes it. The steps, their order and the status texts are fixed; the
// network and the window are reached only through the Network and SyncView interfaces.
#include "sync/exchange.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace timesync {

namespace {

constexpr int kTimeProtocolPort = 37;  // RFC 868
constexpr int kMaxPort = 65535;
// The host-name buffer of the exchange holds 255 characters and a terminator; a longer server
// text (possible from the settings file) is not looked up at all.
constexpr std::size_t kMaxServerTextLength = 255;
constexpr std::size_t kReceiveBufferSize = 10;

// -1 when c is no digit of the base.
int digitValue(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equalsLocalhost(std::string_view text) {
    constexpr std::string_view kLocalhost = "localhost";
    if (text.size() != kLocalhost.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kLocalhost[i]) return false;
    }
    return true;
}

// Releases the socket layer and makes the synchronise command available again when the
// exchange leaves, on every path after a successful start, a throwing handler included.
class CommonEnd {
public:
    CommonEnd(Network& network, SyncView& view) : m_network(network), m_view(view) {}
    ~CommonEnd() {
        m_network.cleanup();
        m_view.setSynchronizeEnabled(true);
    }
    CommonEnd(const CommonEnd&) = delete;
    CommonEnd& operator=(const CommonEnd&) = delete;

private:
    Network& m_network;
    SyncView& m_view;
};

// Socket, port, connect, one receive, close, and the hand-over of a four-byte reply.
void exchangeWith(const HostEntry& host, Network& network, SyncView& view,
                  const ReceivedTimeHandler& applyReceivedTime) {
    if (!network.createSocket()) {
        view.setPanelText(StatusPanel::Message, synctext::kSocketError);
        return;
    }
    std::optional<int> port = parsePortText(view.portText());
    if (!port) {
        port = kTimeProtocolPort;
        view.setPortText("37");
        view.repaintNow();
    }
    if (!network.connect(host.address, static_cast<std::uint16_t>(*port))) {
        view.setPanelText(StatusPanel::Message, synctext::kNoConnection);
        return;  // the common end releases the socket
    }
    view.setPanelText(StatusPanel::Message, synctext::kConnected);

    std::array<std::uint8_t, kReceiveBufferSize> buffer{};
    const int count = network.receive(buffer.data(), buffer.size());
    network.closeSocket();
    if (count != 4) {
        view.setPanelText(StatusPanel::Message, synctext::kNoTimeServer);
        return;
    }
    applyReceivedTime(TimeReply{buffer[0], buffer[1], buffer[2], buffer[3]});
}

}  // namespace

std::optional<int> parsePortText(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return std::nullopt;  // no digits

    int value = 0;  // [0, MaxPort] while scanning
    for (; i < text.size(); ++i) {
        const int digit = digitValue(text[i], base);
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        if (value > kMaxPort) return std::nullopt;
    }
    if (negative || value < 1) return std::nullopt;
    return value;
}

void SynchronizeNow(Network& network, SyncView& view,
                    const ReceivedTimeHandler& applyReceivedTime) {
    if (!network.startup()) {
        view.setPanelText(StatusPanel::Message, synctext::kSocketRequired);
        return;
    }
    view.setSynchronizeEnabled(false);
    CommonEnd commonEnd(network, view);

    std::string server = view.serverText();
    if (server.size() > kMaxServerTextLength) {
        view.setPanelText(StatusPanel::Message, synctext::kServerNotFound);
        return;
    }
    if (equalsLocalhost(server)) {
        server = network.hostName();
        view.setServerText(server);
        view.repaintNow();
    }

    const std::optional<HostEntry> host = network.lookup(server);
    if (!host) {
        view.setPanelText(StatusPanel::Message, synctext::kServerNotFound);
        return;
    }
    if (!host->officialName.empty()) {
        view.setPanelText(StatusPanel::RunState, host->officialName);
    } else {
        view.setPanelText(StatusPanel::Message, synctext::kServerFound);
    }
    exchangeWith(*host, network, view, applyReceivedTime);
}

}  // namespace timesync
