// Reads the window manager's name (EWMH: _NET_WM_NAME of the _NET_SUPPORTING_WM_CHECK window on
// the root) and rewrites the window's _NET_WM_WINDOW_TYPE list through Qt's own xcb connection.
#include "widgets/closeboxonly.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <xcb/xcb.h>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace widgets {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

Reply<xcb_get_property_reply_t> readProperty(xcb_connection_t* connection, xcb_window_t window,
                                             xcb_atom_t property, xcb_atom_t type) {
    constexpr std::uint32_t kMaxLongs = 1024;
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, kMaxLongs),
        nullptr));
}

// The first 32-bit value of a property, or 0 when it is missing or of another format.
std::uint32_t firstValue(const xcb_get_property_reply_t* reply) {
    if (reply == nullptr || reply->format != 32 || xcb_get_property_value_length(reply) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
}

std::string windowManagerName(xcb_connection_t* connection, xcb_window_t window) {
    const Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) return {};
    const Reply<xcb_get_property_reply_t> check =
        readProperty(connection, tree->root, internAtom(connection, "_NET_SUPPORTING_WM_CHECK"),
                     XCB_ATOM_WINDOW);
    const xcb_window_t manager = firstValue(check.get());
    if (manager == XCB_WINDOW_NONE) return {};
    const Reply<xcb_get_property_reply_t> name =
        readProperty(connection, manager, internAtom(connection, "_NET_WM_NAME"),
                     internAtom(connection, "UTF8_STRING"));
    if (!name || name->format != 8) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
}

bool buttonsFollowWindowTypeOnly(const std::string& windowManagerName) {
    return QString::fromStdString(windowManagerName)
               .compare(QStringLiteral("Openbox"), Qt::CaseInsensitive) == 0;
}

// Puts the toolbar type first in the window's type list, keeping the others after it.
void declareToolbar(xcb_connection_t* connection, xcb_window_t window) {
    const xcb_atom_t typeProperty = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t toolbar = internAtom(connection, "_NET_WM_WINDOW_TYPE_TOOLBAR");
    if (typeProperty == XCB_ATOM_NONE || toolbar == XCB_ATOM_NONE) return;
    std::vector<xcb_atom_t> types{toolbar};
    const Reply<xcb_get_property_reply_t> given =
        readProperty(connection, window, typeProperty, XCB_ATOM_ATOM);
    if (given && given->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(given.get()));
        const int count = xcb_get_property_value_length(given.get()) / 4;
        if (count > 0 && atoms[0] == toolbar) return;
        for (int i = 0; i < count; ++i)
            if (atoms[i] != toolbar) types.push_back(atoms[i]);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, typeProperty, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(types.size()), types.data());
    xcb_flush(connection);
}

// Qt sends a window its show event after it has made the native window and before it maps it:
// the moment at which the window manager has yet to read the type.
class CloseBoxOnly : public QObject {
public:
    CloseBoxOnly(QWidget& window, xcb_connection_t* connection)
        : QObject(&window), m_connection(connection) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || watched != parent()) return false;
        auto* window = static_cast<QWidget*>(watched);
        // A window that asks for a minimise button keeps its normal type.
        if (window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint)) return false;
        const auto id = static_cast<xcb_window_t>(window->internalWinId());
        if (id != XCB_WINDOW_NONE &&
            buttonsFollowWindowTypeOnly(windowManagerName(m_connection, id)))
            declareToolbar(m_connection, id);
        return false;
    }

private:
    xcb_connection_t* m_connection;
};

}  // namespace

void keepCloseBoxOnly(QWidget& window) {
    // Other platforms may offer the X11 interface too (offscreen does) without a connection.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isWindow()) return;
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) new CloseBoxOnly(window, x11->connection());
}

}  // namespace widgets
