#include "ui/popover/ClickElsewhereMonitor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace pellow::ui {

ClickElsewhereMonitor::ClickElsewhereMonitor(QObject *parent) : QObject(parent)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers as X11 too, without a connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return;
    // Raw events came with version 2.1 of the extension; Qt has asked for a
    // later one on this connection already.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    // The master devices' selection on the root is this program's alone: Qt
    // keeps its own selections for all devices.
    xcb_generic_error_t *error =
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, screen->root, 1, &selection.head));
    if (error) {
        std::free(error);
        return;
    }
    connection_ = connection;
    inputOpcode_ = extension->major_opcode;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

ClickElsewhereMonitor::~ClickElsewhereMonitor()
{
    if (connection_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool ClickElsewhereMonitor::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_ge_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != inputOpcode_ ||
        event->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    // Buttons 4 to 7 are the wheel: scrolling is no click.
    const auto *press = static_cast<const xcb_input_raw_button_press_event_t *>(message);
    if (press->detail >= 4 && press->detail <= 7)
        return false;
    Q_EMIT pressed(QCursor::pos());
    return false;
}

} // namespace pellow::ui
