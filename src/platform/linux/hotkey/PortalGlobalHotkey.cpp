/*
 * Registers one global shortcut through a chain of asynchronous portal calls: read the interface
 * version, create a session, bind the shortcut, then pass on its Activated signals. Creating and
 * binding each end in a Response signal on a request object, and step_ tells onResponse() which of
 * the two it answers. finish() hands the outcome to the stored completion, and attempts_ marks
 * replies that outlived unregisterHotKey().
 */
#include "platform/linux/hotkey/PortalGlobalHotkey.h"

#include "platform/linux/dbus/AsyncCall.h"

#include <QDBusArgument>
#include <QDBusMetaType>

#include <algorithm>

namespace pellow {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const char *const kResponseSlot = SLOT(onResponse(uint, QVariantMap, QDBusMessage));
const char *const kActivatedSlot = SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap));

// Response codes of org.freedesktop.portal.Request.
constexpr uint kSuccess = 0;
constexpr uint kCancelled = 1;

// One entry of BindShortcuts' a(sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace pellow

Q_DECLARE_METATYPE(pellow::PortalShortcut)

namespace pellow {

namespace {

// Writes one (sa{sv}) structure. The order of the fields is the wire format, so it must match
// operator>> below.
QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

} // namespace

PortalGlobalHotkey::PortalGlobalHotkey(const QDBusConnection &bus, QObject *parent) : GlobalHotkey(parent), bus_(bus)
{
    // QtDBus can only marshal custom types that are registered, and the list needs its own
    // registration besides its element. bindShortcut() relies on both.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalGlobalHotkey::~PortalGlobalHotkey()
{
    unregisterHotKey();
}

QString PortalGlobalHotkey::nextToken()
{
    return QStringLiteral("pellow_%1").arg(++tokens_);
}

void PortalGlobalHotkey::registerHotKey(Completion completion)
{
    if (step_ == Step::bound) {
        completion(HotkeyStatus::registered);
        return;
    }
    completion_ = std::move(completion);
    // An attempt is already under way: it carries on and reports to the completion just stored.
    if (step_ != Step::idle)
        return;
    step_ = Step::checking;
    const quint64 attempt = ++attempts_;
    // A portal without the interface (GNOME 43) answers with an error.
    callAsync(bus_, propertyGetCall(kService, kPath, kInterface, QStringLiteral("version")), this,
              [this, attempt](const QDBusMessage &reply) {
                  if (attempt != attempts_)
                      return;
                  if (!propertyValue(reply))
                      finish(HotkeyStatus::unavailable);
                  else
                      createSession();
              });
}

void PortalGlobalHotkey::createSession()
{
    step_ = Step::creatingSession;
    // Two tokens are used here: on a fresh object the session gets pellow_1 and request() takes
    // pellow_2 for the request object.
    request(QStringLiteral("CreateSession"), {}, {{QStringLiteral("session_handle_token"), nextToken()}});
}

void PortalGlobalHotkey::bindShortcut()
{
    step_ = Step::binding;
    const QList<PortalShortcut> shortcuts{
        {kShortcutId,
         {{QStringLiteral("description"), QStringLiteral("Show Pellow and bring the devices to this computer")},
          {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+d")}}}};
    // The arguments follow the order of the portal's method: session, shortcuts, parent window.
    // request() appends the options as the last one.
    request(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariant::fromValue(shortcuts), QString()}, {});
}

void PortalGlobalHotkey::request(const QString &method, QList<QVariant> arguments, QVariantMap options)
{
    const QString token = nextToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal builds the path from the caller's unique bus name without its colon and with dots
    // as underscores: ":1.42" becomes "1_42", so the path ends in "/request/1_42/pellow_2".
    QString sender = bus_.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    // Listening before the call, on the path the portal derives from the
    // token, so that a quick answer is not missed.
    requestPath_ = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    bus_.connect(kService, requestPath_, kRequestInterface, QStringLiteral("Response"), this, kResponseSlot);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    arguments.append(options);
    call.setArguments(arguments);
    // Not incremented here: all calls of one registration share its number, and unregisterHotKey()
    // makes them stale together.
    const quint64 attempt = attempts_;
    callAsync(bus_, call, this, [this, attempt](const QDBusMessage &reply) {
        if (attempt != attempts_)
            return;
        if (isError(reply) || reply.arguments().isEmpty()) {
            stopListening();
            // The step tells which call failed: without a session the service itself is at fault,
            // later it is the binding.
            finish(step_ == Step::creatingSession ? HotkeyStatus::serviceFailed : HotkeyStatus::failed);
            return;
        }
        // Portals older than 0.9 chose the request path themselves.
        const QString path = reply.arguments().constFirst().value<QDBusObjectPath>().path();
        // requestPath_ can be empty by now, if the Response was handled before this reply;
        // listening must not start again then.
        if (!path.isEmpty() && path != requestPath_ && !requestPath_.isEmpty()) {
            stopListening();
            requestPath_ = path;
            bus_.connect(kService, requestPath_, kRequestInterface, QStringLiteral("Response"), this, kResponseSlot);
        }
    });
}

void PortalGlobalHotkey::onResponse(uint response, const QVariantMap &results, const QDBusMessage &message)
{
    if (message.path() != requestPath_)
        return;
    // Done before the next step, because sessionCreated() leads to a new request() that stores its
    // own path in requestPath_; clearing it afterwards would lose the second Response.
    stopListening();
    if (step_ == Step::creatingSession)
        sessionCreated(response, results);
    else if (step_ == Step::binding)
        shortcutBound(response, results);
}

void PortalGlobalHotkey::sessionCreated(uint response, const QVariantMap &results)
{
    // The handle is a text in the portal's documentation and an object path in some portals.
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    // Stored before the response code is checked, so that finish() also closes a session whose
    // handle came with a failure.
    sessionPath_ = handle.canConvert<QDBusObjectPath>() ? handle.value<QDBusObjectPath>().path() : handle.toString();
    if (response != kSuccess || sessionPath_.isEmpty()) {
        finish(HotkeyStatus::serviceFailed);
        return;
    }
    // Connected before binding, so that no press is missed once the shortcut is active.
    // closeSession() undoes it.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("Activated"), this, kActivatedSlot);
    bindShortcut();
}

void PortalGlobalHotkey::shortcutBound(uint response, const QVariantMap &results)
{
    if (response != kSuccess) {
        finish(response == kCancelled ? HotkeyStatus::declined : HotkeyStatus::failed);
        return;
    }
    // A success that lists no shortcut of ours bound nothing (xdg-desktop-portal-kde outside KDE).
    const auto bound = qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
    if (std::none_of(bound.cbegin(), bound.cend(), [](const PortalShortcut &s) { return s.id == kShortcutId; })) {
        finish(HotkeyStatus::declined);
        return;
    }
    // Set before the completion runs, so that a registerHotKey() made from inside it is answered
    // at once.
    step_ = Step::bound;
    finish(HotkeyStatus::registered);
}

// Ends an attempt. Any status but registered also closes the session and returns to idle, so that
// a later registerHotKey() starts from the beginning.
void PortalGlobalHotkey::finish(HotkeyStatus status)
{
    if (status != HotkeyStatus::registered) {
        closeSession();
        step_ = Step::idle;
    }
    // The member is emptied before the call, so a completion that registers again can store a new
    // one without it being wiped afterwards.
    if (Completion completion = std::exchange(completion_, {}))
        completion(status);
}

void PortalGlobalHotkey::stopListening()
{
    if (requestPath_.isEmpty())
        return;
    bus_.disconnect(kService, requestPath_, kRequestInterface, QStringLiteral("Response"), this, kResponseSlot);
    requestPath_.clear();
}

void PortalGlobalHotkey::closeSession()
{
    if (sessionPath_.isEmpty())
        return;
    bus_.disconnect(kService, kPath, kInterface, QStringLiteral("Activated"), this, kActivatedSlot);
    // Sent without waiting for an answer, which lets the destructor use it as well.
    bus_.send(QDBusMessage::createMethodCall(kService, sessionPath_, kSessionInterface, QStringLiteral("Close")));
    sessionPath_.clear();
}

void PortalGlobalHotkey::unregisterHotKey()
{
    // Replies still in flight carry the old number and are dropped when they arrive. The waiting
    // completion is discarded below without being called.
    ++attempts_;
    stopListening();
    closeSession();
    step_ = Step::idle;
    completion_ = {};
}

void PortalGlobalHotkey::onActivated(const QDBusObjectPath &session, const QString &shortcutId, qulonglong,
                                     const QVariantMap &)
{
    // The signal comes from the portal's shared object, so the session and the shortcut id must
    // both be ours.
    if (step_ == Step::bound && session.path() == sessionPath_ && shortcutId == kShortcutId)
        Q_EMIT activated();
}

} // namespace pellow
