/*
 * Turns printf-style log calls into Qt messages and delivers this subsystem's messages to the
 * journal or standard error. The text built by format goes through write to Qt's logger; Qt then
 * calls the installed handler, which cuts the subsystem prefix off the category and hands the
 * entry to emitEntry. Messages of other categories go on to the handler that was set before. The
 * observer is shared between threads and guarded by its mutex.
 */
#include "core/Log.h"

#include <QDateTime>
#include <QFileInfo>

#include <systemd/sd-journal.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace pellow::log {

namespace {

// QLoggingCategory keeps the pointer to its name, so both live together.
struct QtCategory {
    explicit QtCategory(const char *name)
        : fullName(std::string(kSubsystem) + "." + name), category(fullName.c_str(), QtInfoMsg)
    {
    }
    // Must stay declared before category: members are built in this order, and category takes the
    // pointer to this string's characters.
    const std::string fullName;
    const QLoggingCategory category;
};

} // namespace

// Threads racing for the first use wait in call_once until one of them has made the category, so
// qt_ is set by the time it is read.
const QLoggingCategory &Category::qt() const
{
    // Never freed: another thread may log while the process exits.
    std::call_once(made_, [this] { qt_ = &(new QtCategory(name_))->category; });
    return *qt_;
}

// constinit makes these ready before any code runs, so static constructors elsewhere can already
// log through them.
constinit const Category AppDelegate("AppDelegate");
constinit const Category AppUpdater("AppUpdater");
constinit const Category BluetoothConnector("BluetoothConnector");
constinit const Category BluetoothWorker("BluetoothWorker");
constinit const Category DeviceManager("DeviceManager");
constinit const Category NetworkService("NetworkService");
constinit const Category Notifications("Notifications");
constinit const Category Settings("Settings");

namespace {

// Values come from preferences and the network: a control character or line
// separator in one would split the line or steer the terminal that shows it.
QString escapeControls(const QString &text)
{
    const auto needsEscape = [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    };
    // Nearly all text takes this way out and is returned unchanged, without building a second
    // string.
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!needsEscape(c))
            out += c;
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else if (c == u'\t')
            out += QLatin1String("\\t");
        else
            out += QLatin1String("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
    }
    return out;
}

} // namespace

// The argument's own type decides before the conversion does: text given for "%d" still prints as
// text, and a whole number 3 given for "%f" prints as 3.000000.
QString Arg::render(QStringView conversion) const
{
    if (conversion == u"{bool}d")
        return (isBool_ ? number_ != 0 : (isReal_ ? real_ != 0 : number_ != 0)) ? QStringLiteral("true")
                                                                                : QStringLiteral("false");
    if (isText_)
        return escapeControls(text_);
    if (conversion.endsWith(u'f'))
        return QString::number(isReal_ ? real_ : double(number_), 'f', 6);
    if (isReal_)
        return QString::number(real_);
    if (isBool_)
        return QString::number(number_);
    // Cut to 16 bits as printf does: 65537 prints as 1.
    if (conversion == u"hu")
        return QString::number(static_cast<unsigned short>(number_));
    return QString::number(number_);
}

// Arguments are used up from left to right. A placeholder without an argument left becomes empty
// text, and surplus arguments are ignored.
QString format(const char *fmt, std::initializer_list<Arg> args)
{
    const QString text = QString::fromUtf8(fmt);
    QString out;
    out.reserve(text.size() + 32);
    auto next = args.begin();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A percent sign at the very end has no conversion after it and is copied as it is.
        if (c != u'%' || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text.at(i + 1) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        if (text.at(end) == u'{') {
            // For "%{public}s" the brace closes at index 8, so end becomes 9, the "s", and render
            // gets "{public}s". The qMin keeps end inside the text when nothing follows the brace
            // or it never closes.
            const qsizetype close = text.indexOf(u'}', end);
            end = close < 0 ? text.size() - 1 : qMin(close + 1, text.size() - 1);
        }
        while (end + 1 < text.size() && QStringLiteral("hlqjzt").contains(text.at(end)))
            ++end;
        // text.at(end) is the conversion character
        const QStringView conversion = QStringView(text).mid(i + 1, end - i);
        out += next != args.end() ? (next++)->render(conversion) : QString();
        i = end;
    }
    return out;
}

namespace {

std::mutex observerMutex;
std::function<void(const Entry &)> observer;
QtMessageHandler previousHandler = nullptr;

bool journalAvailable()
{
    // Looked up once per process; a journal that appears later is not noticed.
    static const bool available = QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
    return available;
}

int priority(Level level)
{
    switch (level) {
    case Level::Debug:
        return LOG_DEBUG;
    case Level::Info:
        return LOG_INFO;
    case Level::Error:
        break;
    }
    return LOG_ERR;
}

const char *levelName(Level level)
{
    switch (level) {
    case Level::Debug:
        return "debug";
    case Level::Info:
        return "info";
    case Level::Error:
        break;
    }
    return "error";
}

void emitEntry(const QString &categoryName, Level level, const QString &message)
{
    {
        // The observer runs with this lock held, so it must neither log through this handler nor
        // call setObserver: the mutex is not recursive.
        std::lock_guard lock(observerMutex);
        if (observer)
            observer({categoryName, level, message});
    }
    const QByteArray msg = message.toUtf8();
    const QByteArray cat = categoryName.toUtf8();
    if (journalAvailable()) {
        // The texts are passed as arguments to fixed formats, so a percent sign in a message is
        // not read as a placeholder. The nullptr ends the list of fields.
        sd_journal_send("MESSAGE=%s", msg.constData(), "PRIORITY=%i", priority(level), "SYSLOG_IDENTIFIER=%s", "pellow",
                        "PELLOW_SUBSYSTEM=%s", kSubsystem, "PELLOW_CATEGORY=%s", cat.constData(), nullptr);
        // With the journal in use, the line is printed as well only when a person may be watching
        // a terminal.
        if (!isatty(STDERR_FILENO))
            return;
    }
    const QByteArray stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8();
    std::fprintf(stderr, "%s [%s:%s] %s: %s\n", stamp.constData(), kSubsystem, cat.constData(), levelName(level),
                 msg.constData());
}

void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QLatin1StringView prefix(kSubsystem);
    const QLatin1StringView category(context.category ? context.category : "");
    // At least one character must follow the prefix and its dot, which also keeps sliced below
    // within range.
    if (!category.startsWith(prefix) || category.size() <= prefix.size() + 1) {
        if (previousHandler)
            previousHandler(type, context, message);
        return;
    }
    // Warnings, critical and fatal messages all count as errors.
    const Level level = type == QtDebugMsg ? Level::Debug : type == QtInfoMsg ? Level::Info : Level::Error;
    emitEntry(QString(category.sliced(prefix.size() + 1)), level, message);
}

std::once_flag installOnce;

} // namespace

void installHandler()
{
    // A second installation would get this handler back as the previous one, and a foreign message
    // would then call itself without end.
    std::call_once(installOnce, [] { previousHandler = qInstallMessageHandler(handler); });
}

void write(const Category &category, Level level, const QString &message)
{
    installHandler();
    const QMessageLogger logger(nullptr, 0, nullptr, category.qt().categoryName());
    switch (level) {
    case Level::Debug:
        // noquote keeps Qt from putting the text in quotation marks and escaping it again.
        logger.debug(category.qt()).noquote() << message;
        return;
    case Level::Info:
        logger.info(category.qt()).noquote() << message;
        return;
    case Level::Error:
        logger.critical(category.qt()).noquote() << message;
        return;
    }
}

void setObserver(std::function<void(const Entry &)> fn)
{
    // Waits for a running observer call to end, so the old observer is no longer in use once this
    // returns.
    std::lock_guard lock(observerMutex);
    observer = std::move(fn);
}

} // namespace pellow::log
