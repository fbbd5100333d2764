/*
 * Finds an XEmbed tray through Qt's own xcb connection. The constructor interns the two atoms and
 * installs a native event filter; isPresent() asks the server who owns the tray selection now,
 * while the filter emits appeared() when a new manager announces itself. Without an X11 connection
 * the object stays inert.
 */
#include "ui/tray/XEmbedTrayManager.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace pellow::ui {

namespace {

std::uint32_t internAtom(xcb_connection_t *connection, const std::string &name)
{
    // The 0 makes the server create the atom if it does not exist yet, so the name is known before
    // any tray has started. Waits for the server's reply, which the caller has to free.
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
    if (!reply)
        return 0;
    const std::uint32_t atom = reply->atom;
    std::free(reply);
    return atom;
}

} // namespace

XEmbedTrayManager::XEmbedTrayManager(QObject *parent) : QObject(parent)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return;
    connection_ = x11->connection();
    // Qt's own connection selects structure events on the root window, which
    // carry the MANAGER message.
    const int screen = qEnvironmentVariable("DISPLAY").section(QLatin1Char('.'), 1).toInt();
    selection_ = internAtom(connection_, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    manager_ = internAtom(connection_, "MANAGER");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

XEmbedTrayManager::~XEmbedTrayManager()
{
    if (connection_)
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XEmbedTrayManager::isPresent() const
{
    // Covers both a platform other than X11 and an atom that could not be interned.
    if (!connection_ || !selection_)
        return false;
    xcb_get_selection_owner_reply_t *reply =
        xcb_get_selection_owner_reply(connection_, xcb_get_selection_owner(connection_, selection_), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool XEmbedTrayManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as the announcement is; unmasked, the type
    // would not match.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    // A manager announces other selections with the same message, so the second data word must
    // name this screen's tray.
    if (client->type == manager_ && client->format == 32 && client->data.data32[1] == selection_)
        Q_EMIT appeared();
    // Never claims the event, so Qt goes on to handle it as usual.
    return false;
}

} // namespace pellow::ui
