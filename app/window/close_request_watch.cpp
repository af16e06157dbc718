/*
 * Watches native X11 events for a window manager's request to close one window while a modal
 * window is open, and reports it through a callback. The constructor looks up the two atoms that
 * identify such a request and installs the filter; without an X11 connection it installs nothing.
 * The filter does not consume events, so Qt still sees each one.
 */
#include "app/window/close_request_watch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(KUVO3_HAVE_XCB)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

namespace kuvo3::window {
namespace {

#if defined(KUVO3_HAVE_XCB)
std::uint32_t InternAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (reply == nullptr) return 0;
    const std::uint32_t atom = reply->atom;
    // The reply is allocated by xcb and belongs to the caller.
    std::free(reply);
    return atom;
}
#endif

}  // namespace

bool IsCloseRequest(const void* xcb_event, std::uint32_t window, const CloseRequestAtoms& atoms) {
#if defined(KUVO3_HAVE_XCB)
    if (xcb_event == nullptr || window == 0 || atoms.wm_protocols == 0 || atoms.wm_delete_window == 0) return false;
    xcb_generic_event_t generic;
    std::memcpy(&generic, xcb_event, sizeof generic);
    // The top bit marks events sent by another client, as close requests are: 0xA1 masked with
    // 0x7F gives 0x21, the client message type 33.
    if ((generic.response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    xcb_client_message_event_t message;
    std::memcpy(&message, xcb_event, sizeof message);
    // Format 32 means the data holds 32-bit values. The first one names the protocol, and has to
    // be checked because WM_PROTOCOLS messages also carry others, such as focus requests.
    return message.format == 32 && message.window == window && message.type == atoms.wm_protocols &&
           message.data.data32[0] == atoms.wm_delete_window;
#else
    (void)xcb_event;
    (void)window;
    (void)atoms;
    return false;
#endif
}

CloseRequestWatch::CloseRequestWatch(QWidget& window, std::function<void()> on_close)
    : window_(window), on_close_(std::move(on_close)) {
#if defined(KUVO3_HAVE_XCB)
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr) return;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return;
    atoms_.wm_protocols = InternAtom(x11->connection(), "WM_PROTOCOLS");
    atoms_.wm_delete_window = InternAtom(x11->connection(), "WM_DELETE_WINDOW");
    QCoreApplication::instance()->installNativeEventFilter(this);
    installed_ = true;
#endif
}

CloseRequestWatch::~CloseRequestWatch() {
    // The application object may already be gone at shutdown, leaving nothing to remove the filter
    // from.
    if (installed_ && QCoreApplication::instance() != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(this);
    }
}

bool CloseRequestWatch::nativeEventFilter(const QByteArray& event_type, void* message, qintptr* /*result*/) {
    if (event_type != "xcb_generic_event_t") return false;
    const QWindow* handle = window_.windowHandle();
    // The handle is null until the widget has a native window. With no modal window open Qt
    // delivers the close itself, so calling back as well would handle it twice.
    if (handle == nullptr || QGuiApplication::modalWindow() == nullptr) return false;
    if (IsCloseRequest(message, static_cast<std::uint32_t>(handle->winId()), atoms_)) on_close_();
    return false;  // Qt goes on as always (and drops the request of a blocked window)
}

}  // namespace kuvo3::window
