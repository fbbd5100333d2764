#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <type_traits>

namespace pellow::log {

inline constexpr const char kSubsystem[] = "quendal.pellow.app.macos";

// Debug lines are off unless QT_LOGGING_RULES turns them on for a category.
enum class Level { Info, Error, Debug };

// One logging category per component; the Qt category is
// "<subsystem>.<name>", so QT_LOGGING_RULES can filter it. The Qt category
// is made on first use, from any thread: a process that never logs (the
// worker) never sets up Qt's logging rules.
class Category {
public:
    explicit constexpr Category(const char *name) : name_(name) {}
    const char *name() const { return name_; }
    const QLoggingCategory &qt() const;

private:
    const char *name_;
    mutable std::once_flag made_;
    mutable const QLoggingCategory *qt_ = nullptr;
};

extern const Category AppDelegate;
extern const Category AppUpdater;
extern const Category BluetoothConnector;
extern const Category BluetoothWorker;
extern const Category DeviceManager;
extern const Category NetworkService;
extern const Category Notifications;
extern const Category Settings;

// One value for a printf-style placeholder.
class Arg {
public:
    Arg(const QString &s) : text_(s), isText_(true) {}
    Arg(const char *s) : text_(QString::fromUtf8(s)), isText_(true) {}
    Arg(const std::string &s) : text_(QString::fromStdString(s)), isText_(true) {}
    Arg(bool b) : number_(b ? 1 : 0), isBool_(true) {}
    Arg(double d) : real_(d), isReal_(true) {}
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Arg(T n) : number_(static_cast<long long>(n))
    {
    }

    QString render(QStringView conversion) const;

private:
    QString text_;
    long long number_ = 0;
    double real_ = 0;
    bool isText_ = false;
    bool isBool_ = false;
    bool isReal_ = false;
};

// Fills the placeholders ("%s", "%ld", "%f", "%hu", "%d", "%@",
// "%{public}s", "%{bool}d", "%%") with the arguments in order.
QString format(const char *fmt, std::initializer_list<Arg> args);

void write(const Category &category, Level level, const QString &message);

template <typename... Args>
void debug(const Category &category, const char *fmt, const Args &...args)
{
    if (category.qt().isDebugEnabled())
        write(category, Level::Debug, format(fmt, {Arg(args)...}));
}

template <typename... Args>
void info(const Category &category, const char *fmt, const Args &...args)
{
    // Formatting is skipped for a category whose info lines are filtered out.
    if (category.qt().isInfoEnabled())
        write(category, Level::Info, format(fmt, {Arg(args)...}));
}

template <typename... Args>
void error(const Category &category, const char *fmt, const Args &...args)
{
    if (category.qt().isCriticalEnabled())
        write(category, Level::Error, format(fmt, {Arg(args)...}));
}

struct Entry {
    QString category;
    Level level;
    QString message;
};

// Routes Qt messages of Pellow's categories to the journal when it is there,
// else to standard error. Call once per process.
void installHandler();

// Tests observe every entry; pass an empty function to stop.
void setObserver(std::function<void(const Entry &)> observer);

} // namespace pellow::log
