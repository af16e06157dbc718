/*
 * Checks how a window manager's request to close is recognised among X11 events, and that events
 * of other platforms are passed on. Where XCB is available, hand-made client messages go to
 * IsCloseRequest, each differing from a genuine request in one field.
 */
#include "app/window/close_request_watch.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QWidget>

#if defined(KUVO3_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace kuvo3::window {
namespace {

#if defined(KUVO3_HAVE_XCB)
// Builds a message with 32-bit data, whose first word carries the protocol. The empty braces zero
// the remaining fields, so no stray bytes can decide a comparison.
xcb_client_message_event_t ClientMessage(std::uint32_t window, std::uint32_t type, std::uint32_t protocol) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = protocol;
    return event;
}

TEST(CloseRequestWatchTest, RecognisesTheWindowManagersCloseRequest) {
    // The values are arbitrary. What matters is that the first is compared with the message type
    // and the second with the first data word.
    const CloseRequestAtoms atoms{301, 302};
    const std::uint32_t window = 0x2a00007;
    const struct {
        const char* name;
        xcb_client_message_event_t event;
        bool expected;
    } cases[] = {
        {"close request", ClientMessage(window, 301, 302), true},
        {"sent by the server (high bit)", [&] {
             auto e = ClientMessage(window, 301, 302);
             // X11 sets this bit in events that come from SendEvent, so it has to be masked off
             // before the type is compared.
             e.response_type |= 0x80;
             return e;
         }(), true},
        {"another window", ClientMessage(window + 1, 301, 302), false},
        {"another protocol (take focus)", ClientMessage(window, 301, 303), false},
        {"another message type", ClientMessage(window, 300, 302), false},
        {"another format", [&] {
             auto e = ClientMessage(window, 301, 302);
             e.format = 8;
             return e;
         }(), false},
        {"another event", [&] {
             auto e = ClientMessage(window, 301, 302);
             e.response_type = XCB_KEY_PRESS;
             return e;
         }(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsCloseRequest(&c.event, window, atoms), c.expected) << c.name;

    const auto request = ClientMessage(window, 301, 302);
    // Without known atoms even a message that matched before must be refused.
    EXPECT_FALSE(IsCloseRequest(&request, window, CloseRequestAtoms{})) << "atoms unknown";
    EXPECT_FALSE(IsCloseRequest(nullptr, window, atoms));
}
#endif

TEST(CloseRequestWatchTest, FiresOnlyOnTheX11Platform) {
    QWidget window;
    int fired = 0;
    // The null message passed below means that the filter has to decide by the event type before
    // it touches the message. Returning false lets Qt handle the event as usual.
    CloseRequestWatch watch(window, [&] { ++fired; });
    // Any other platform's events are left alone.
    EXPECT_FALSE(watch.nativeEventFilter(QByteArrayLiteral("windows_generic_MSG"), nullptr, nullptr));
    EXPECT_EQ(fired, 0);
}

}  // namespace
}  // namespace kuvo3::window
