#include "ui/popover/ClickElsewhereMonitor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xinput.h>

#include <sys/uio.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace pellow::ui {

namespace {

// XCB_WINDOW_NONE typed as a window id, as the replies' fields are.
constexpr xcb_window_t noWindow = XCB_WINDOW_NONE;

// The 0 asks the server to create the atom if no program has named it yet, so a result of 0 means
// the request itself failed.
std::uint32_t internAtom(xcb_connection_t *connection, std::string_view name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The input extension's one request used here is sent through libxcb's own
// request interface, with the header's types: libxcb-xinput, mapped whole for
// that single call, cost a tenth of the idle memory Pellow has above a plain tray.
xcb_extension_t inputExtension{"XInputExtension", 0};

struct RawPressSelection {
    xcb_input_xi_select_events_request_t request;
    xcb_input_event_mask_t head;
    std::uint32_t mask;
};

xcb_generic_error_t *selectRawPresses(xcb_connection_t *connection, xcb_window_t root)
{
    RawPressSelection selection{};
    selection.request.window = root;
    selection.request.num_mask = 1;
    selection.head = {XCB_INPUT_DEVICE_ALL_MASTER, 1};
    selection.mask = XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    // libxcb fills in the opcodes and the length, and uses the two slots before.
    iovec parts[3]{};
    parts[2] = {&selection, sizeof selection};
    const xcb_protocol_request_t kind{1, &inputExtension, XCB_INPUT_XI_SELECT_EVENTS, 1};
    const xcb_void_cookie_t cookie{xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &kind)};
    return xcb_request_check(connection, cookie);
}

} // namespace

ClickElsewhereMonitor::ClickElsewhereMonitor(QObject *parent) : QObject(parent)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The offscreen platform answers as X11 too, without a connection.
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &inputExtension);
    if (!extension || !extension->present)
        return;
    // Raw events came with version 2.1 of the extension; Qt has asked for a
    // later one on this connection already.
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The master devices' selection on the root is this program's alone: Qt
    // keeps its own selections for all devices.
    xcb_generic_error_t *error = selectRawPresses(connection, screen->root);
    if (error) {
        std::free(error);
        return;
    }
    connection_ = connection;
    inputOpcode_ = extension->major_opcode;
    windowType_ = internAtom(connection, "_NET_WM_WINDOW_TYPE");
    panelTypes_ = {internAtom(connection, "_NET_WM_WINDOW_TYPE_DOCK"),
                   internAtom(connection, "_NET_WM_WINDOW_TYPE_POPUP_MENU"),
                   internAtom(connection, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU")};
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
    // The top bit only marks an event sent by another client, so it is masked off. The event type
    // has a meaning only within its extension, hence the opcode is compared first.
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC || event->extension != inputOpcode_ ||
        event->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return false;
    // Buttons 4 to 7 are the wheel: scrolling is no click.
    const auto *press = static_cast<const xcb_input_raw_button_press_event_t *>(message);
    if (press->detail >= 4 && press->detail <= 7)
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    // X numbers the buttons 1 left, 2 middle, 3 right. Anything past the wheel, such as 8 or 9, is
    // reported as ExtraButton1.
    const Qt::MouseButton button = press->detail == 1   ? Qt::LeftButton
                                   : press->detail == 2 ? Qt::MiddleButton
                                   : press->detail == 3 ? Qt::RightButton
                                                        : Qt::ExtraButton1;
    // The position and the panel test are asked for now, not taken from the event, so they tell
    // where the pointer is at this moment. Returning false afterwards lets Qt handle the event as
    // usual.
    Q_EMIT pressed(QCursor::pos(), button, onPanel(screen->root));
    return false;
}

ClickElsewhereMonitor::Focus ClickElsewhereMonitor::focus(std::uint32_t ownWindow) const
{
    if (!connection_)
        return Focus::window;
    xcb_get_input_focus_reply_t *reply =
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t window = reply ? reply->focus : noWindow;
    std::free(reply);
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    if (window == noWindow || window == XCB_INPUT_FOCUS_POINTER_ROOT || window == screen->root || window == ownWindow)
        return Focus::here;
    return isDock(window) || !hasWindowType(window) ? Focus::panel : Focus::window;
}

bool ClickElsewhereMonitor::hasWindowType(std::uint32_t window) const
{
    // One item is enough, since only the presence of the property matters and not its value.
    xcb_get_property_reply_t *type = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, windowType_, XCB_ATOM_ATOM, 0, 1), nullptr);
    const bool has = type && type->format == 32 && xcb_get_property_value_length(type) > 0;
    std::free(type);
    return has;
}

bool ClickElsewhereMonitor::isDock(std::uint32_t window) const
{
    xcb_get_property_reply_t *type = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, windowType_, XCB_ATOM_ATOM, 0, 8), nullptr);
    bool dock = false;
    if (type && type->format == 32) {
        const auto *atoms = static_cast<const std::uint32_t *>(xcb_get_property_value(type));
        // The length is in bytes and an atom takes four, so 12 bytes are three atoms. One match
        // among the types a window lists is enough.
        for (int i = 0; i < xcb_get_property_value_length(type) / 4; ++i)
            dock = dock || std::find(panelTypes_.begin(), panelTypes_.end(), atoms[i]) != panelTypes_.end();
    }
    std::free(type);
    return dock;
}

bool ClickElsewhereMonitor::onPanel(std::uint32_t root) const
{
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root), nullptr);
    const xcb_window_t child = pointer ? pointer->child : noWindow;
    std::free(pointer);
    if (child == noWindow || !windowType_)
        return false;
    if (isDock(child))
        return true;
    // Some window managers (xfwm4) frame panels too: the panel is then a
    // child of the top-level window under the pointer.
    xcb_query_tree_reply_t *tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, child), nullptr);
    bool dock = false;
    if (tree) {
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !dock; ++i)
            dock = isDock(children[i]);
    }
    std::free(tree);
    return dock;
}

} // namespace pellow::ui
