#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>

class QWidget;

namespace kuvo3::window {

// The X11 atoms that a window manager's close request carries.
struct CloseRequestAtoms {
    std::uint32_t wm_protocols = 0;
    std::uint32_t wm_delete_window = 0;
};

// True when `xcb_event` (an xcb_generic_event_t) is the window manager's request to
// close the X window `window`: a client message WM_PROTOCOLS holding WM_DELETE_WINDOW.
bool IsCloseRequest(const void* xcb_event, std::uint32_t window, const CloseRequestAtoms& atoms);

// Notices a close request for `window` that arrives while a modal dialog blocks it. Qt
// drops such requests without telling the window; this watch calls `on_close` for them
// before Qt drops them. Only on X11; elsewhere it never fires.
class CloseRequestWatch final : public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(QWidget& window, std::function<void()> on_close);
    ~CloseRequestWatch() override;
    CloseRequestWatch(const CloseRequestWatch&) = delete;
    CloseRequestWatch& operator=(const CloseRequestWatch&) = delete;

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

private:
    QWidget& window_;
    std::function<void()> on_close_;
    CloseRequestAtoms atoms_;
    bool installed_ = false;
};

}  // namespace kuvo3::window
