/*
 * Grabs Control+Mod1+D on the root window over an xcb connection of its own and emits activated()
 * for each new press. Registration connects if needed, grabs the key once per combination of lock
 * modifiers and undoes the granted grabs if one is refused. A socket notifier then drives
 * readEvents(). Unregistering releases what grabs_ lists but keeps the connection for the next
 * registration.
 */
#include "platform/linux/hotkey/X11GlobalHotkey.h"

#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace pellow {

namespace {

// The X protocol's BadAccess error, which a key grab gets when another client already holds the
// same combination.
constexpr std::uint8_t kBadAccess = 10;

// xcb allocates replies and errors with malloc, so they must go back through free() and not
// delete.
template <typename T>
struct FreeWith {
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeWith<T>>;

// Every key code that types the symbol in the current keyboard mapping.
QList<std::uint8_t> keycodesFor(xcb_connection_t *connection, xcb_keysym_t symbol)
{
    QList<std::uint8_t> codes;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    if (!symbols)
        return codes;
    if (xcb_keycode_t *found = xcb_key_symbols_get_keycode(symbols, symbol)) {
        // The array ends with XCB_NO_SYMBOL. A key code can be listed more than once, and a
        // duplicate would only repeat the same grabs.
        for (xcb_keycode_t *code = found; *code != XCB_NO_SYMBOL; ++code)
            if (!codes.contains(*code))
                codes.append(*code);
        std::free(found);
    }
    xcb_key_symbols_free(symbols);
    return codes;
}

// The modifier bit that Num Lock sets (usually Mod2), or 0.
std::uint16_t numLockMask(xcb_connection_t *connection)
{
    const QList<std::uint8_t> numLock = keycodesFor(connection, XK_Num_Lock);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!mapping || numLock.isEmpty())
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The codes form eight rows of perModifier entries, one row per modifier bit. With 4 per row,
    // Num Lock found at index 17 lies in row 4, which gives 1 << 4 = 0x10, that is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i)
            if (numLock.contains(codes[modifier * perModifier + i]))
                return static_cast<std::uint16_t>(1u << modifier);
    return 0;
}

} // namespace

X11GlobalHotkey::X11GlobalHotkey(QByteArray display, QObject *parent)
    : GlobalHotkey(parent), display_(std::move(display))
{
}

X11GlobalHotkey::~X11GlobalHotkey()
{
    unregisterHotKey();
    disconnect();
}

bool X11GlobalHotkey::connectToDisplay()
{
    if (connection_ && !xcb_connection_has_error(connection_))
        return true;
    disconnect();
    int screenNumber = 0;
    connection_ = xcb_connect(display_.isEmpty() ? nullptr : display_.constData(), &screenNumber);
    // xcb_connect() returns an object even on failure, and that object has to be released too.
    if (xcb_connection_has_error(connection_)) {
        disconnect();
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // The display name picks the screen: ":0.1" gives screenNumber 1, so the iterator moves on
    // once.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    root_ = screens.data->root;
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &X11GlobalHotkey::readEvents);
    return true;
}

void X11GlobalHotkey::registerHotKey(Completion completion)
{
    if (!grabs_.isEmpty()) {
        completion(HotkeyStatus::registered);
        return;
    }
    if (!connectToDisplay()) {
        completion(HotkeyStatus::serviceFailed);
        return;
    }
    const HotkeyStatus status = grab();
    // Some combinations may have been granted before another was refused; a half-working hotkey is
    // not kept.
    if (status != HotkeyStatus::registered)
        ungrab();
    completion(status);
    // Events read while the grabs were checked wait in xcb's queue.
    readEvents();
}

HotkeyStatus X11GlobalHotkey::grab()
{
    const QList<std::uint8_t> keycodes = keycodesFor(connection_, XK_d);
    if (keycodes.isEmpty())
        return HotkeyStatus::failed;
    const std::uint16_t base = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const std::uint16_t numLock = numLockMask(connection_);
    // A grab matches the exact modifier state, so with Caps Lock or Num Lock on the plain
    // combination would not fire. Control 0x4 and Mod1 0x8 give 0xc, with Lock 0xe; if Num Lock is
    // Mod2, 0x1c and 0x1e are added.
    QList<std::uint16_t> modifierSets{base, std::uint16_t(base | XCB_MOD_MASK_LOCK)};
    if (numLock != 0)
        modifierSets << std::uint16_t(base | numLock) << std::uint16_t(base | numLock | XCB_MOD_MASK_LOCK);

    // All grabs are sent before the first result is checked, so they do not cost a round trip
    // each.
    QList<std::pair<std::pair<std::uint8_t, std::uint16_t>, xcb_void_cookie_t>> requests;
    for (std::uint8_t keycode : keycodes)
        for (std::uint16_t modifiers : modifierSets)
            requests.append({{keycode, modifiers},
                             xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC)});
    HotkeyStatus status = HotkeyStatus::registered;
    // The loop goes on after an error, because grabs_ must list each granted combination for
    // ungrab(). The first error decides the status.
    for (const auto &[grab, cookie] : requests) {
        XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (!error)
            grabs_.append(grab);
        else if (status == HotkeyStatus::registered)
            status = error->error_code == kBadAccess ? HotkeyStatus::keyTaken : HotkeyStatus::failed;
    }
    return status;
}

void X11GlobalHotkey::ungrab()
{
    if (!connection_ || grabs_.isEmpty())
        return;
    for (const auto &[keycode, modifiers] : grabs_)
        xcb_ungrab_key(connection_, keycode, root_, modifiers);
    grabs_.clear();
    // A round trip: the key is free for other programs once this returns.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11GlobalHotkey::disconnect()
{
    // The notifier goes first, since it watches the descriptor that xcb_disconnect() closes.
    notifier_.reset();
    if (connection_)
        xcb_disconnect(connection_);
    connection_ = nullptr;
}

void X11GlobalHotkey::unregisterHotKey()
{
    ungrab();
    // The release of a key held right now may never be seen. Without the reset, the first press
    // after the next registration would pass for a repeat.
    repeats_ = {};
}

void X11GlobalHotkey::readEvents()
{
    if (!connection_)
        return;
    int presses = 0;
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        // The top bit only marks events sent by another client, so 0x82 is read as 2, a key press.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
            if (repeats_.press(key->time))
                ++presses;
        } else if (type == XCB_KEY_RELEASE) {
            repeats_.release(reinterpret_cast<const xcb_key_release_event_t *>(event)->time);
        }
        std::free(event);
    }
    // A server that went away leaves nothing to read.
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
    // Emitted last: a receiver may unregister, which closes the connection.
    for (int i = 0; i < presses; ++i)
        Q_EMIT activated();
}

} // namespace pellow
