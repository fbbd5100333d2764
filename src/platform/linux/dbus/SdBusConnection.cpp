#include "platform/linux/dbus/SdBusConnection.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace pellow::sdbus {

namespace {

using Steady = std::chrono::steady_clock;

// At least a millisecond: zero would mean sd-bus's default of 25 s.
std::uint64_t toMicroseconds(SystemBus::Seconds time)
{
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    return static_cast<std::uint64_t>(std::max<long long>(1000, micros));
}

// The error name for a call that failed on our side of the bus.
std::string localError(int negativeErrno)
{
    switch (-negativeErrno) {
    case ETIMEDOUT:
        return "org.freedesktop.DBus.Error.NoReply";
    case ENOMEM:
        return "org.freedesktop.DBus.Error.NoMemory";
    case EINVAL:
        return "org.freedesktop.DBus.Error.InvalidArgs";
    default:
        return kDisconnected;
    }
}

struct Pending {
    bool done = false;
    Reply reply;
};

int onReply(sd_bus_message *message, void *userdata, sd_bus_error *)
{
    auto *pending = static_cast<Pending *>(userdata);
    pending->done = true;
    if (const sd_bus_error *error = sd_bus_message_get_error(message))
        pending->reply.error = error->name ? error->name : kDisconnected;
    else
        pending->reply.message.reset(sd_bus_message_ref(message));
    return 0;
}

} // namespace

SystemBus::~SystemBus()
{
    if (bus_)
        sd_bus_flush_close_unref(bus_);
}

sd_bus *SystemBus::get()
{
    if (!opened_) {
        opened_ = true;
        if (sd_bus_open_system(&bus_) < 0)
            bus_ = nullptr;
    }
    return bus_;
}

Reply SystemBus::call(const char *service, const char *path, const char *interface, const char *member,
                      Seconds timeLimit, const Arguments &arguments)
{
    sd_bus *bus = get();
    if (!bus)
        return {nullptr, kDisconnected};
    sd_bus_message *raw = nullptr;
    int r = sd_bus_message_new_method_call(bus, &raw, service, path, interface, member);
    const Message call(raw);
    if (r < 0 || (arguments && (r = arguments(raw)) < 0))
        return {nullptr, localError(r)};

    // Asynchronous underneath, so that calls to our objects are answered meanwhile.
    Pending pending;
    sd_bus_slot *slot = nullptr;
    r = sd_bus_call_async(bus, &slot, raw, onReply, &pending, toMicroseconds(timeLimit));
    if (r < 0)
        return {nullptr, localError(r)};
    const Slot pendingCall(slot);
    // sd-bus answers the call with an error of its own once its time limit
    // passes, so this ends; the slack only guards against a stuck loop.
    serve(timeLimit + Seconds(1), [&] { return pending.done; });
    if (!pending.done)
        return {nullptr, sd_bus_is_open(bus) > 0 ? localError(-ETIMEDOUT) : kDisconnected};
    return std::move(pending.reply);
}

void SystemBus::serve(Seconds timeLimit, const std::function<bool()> &done)
{
    sd_bus *bus = get();
    if (!bus)
        return;
    const Steady::time_point deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(timeLimit);
    while (!done()) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0)
            return;
        if (processed > 0)
            continue;
        const Steady::time_point now = Steady::now();
        if (now >= deadline)
            return;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now).count();
        const int waited = sd_bus_wait(bus, static_cast<std::uint64_t>(left));
        if (waited < 0 && waited != -EINTR)
            return;
    }
}

} // namespace pellow::sdbus
