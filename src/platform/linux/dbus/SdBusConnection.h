#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <systemd/sd-bus.h>

namespace pellow::sdbus {

struct MessageUnref {
    void operator()(sd_bus_message *message) const { sd_bus_message_unref(message); }
};
struct SlotUnref {
    void operator()(sd_bus_slot *slot) const { sd_bus_slot_unref(slot); }
};
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;
// Dropping a slot ends what it stands for: a pending call, a match, an object.
using Slot = std::unique_ptr<sd_bus_slot, SlotUnref>;

inline constexpr char kDisconnected[] = "org.freedesktop.DBus.Error.Disconnected";

struct Reply {
    Message message;   // the method return, to read from
    std::string error; // the D-Bus error name; empty on success

    bool ok() const { return error.empty(); }
};

// A blocking client of the system bus on sd-bus, for short-lived processes
// that link no Qt. The bus is reached on first use, so a process that never
// calls never touches it. Every call has an explicit time limit, and while it
// waits, messages to this connection's objects and matches are dispatched, so
// a service may call back into us before it answers.
class SystemBus {
public:
    using Seconds = std::chrono::duration<double>;
    // Appends the call's arguments; a negative errno on failure.
    using Arguments = std::function<int(sd_bus_message *)>;

    SystemBus() = default;
    // Sends what is queued, then closes.
    ~SystemBus();
    SystemBus(const SystemBus &) = delete;
    SystemBus &operator=(const SystemBus &) = delete;

    // Null when the bus cannot be reached.
    sd_bus *get();

    Reply call(const char *service, const char *path, const char *interface, const char *member, Seconds timeLimit,
               const Arguments &arguments = {});

    // Dispatches messages as they arrive until done() holds or the time
    // limit passes.
    void serve(Seconds timeLimit, const std::function<bool()> &done);

private:
    sd_bus *bus_ = nullptr;
    bool opened_ = false;
};

} // namespace pellow::sdbus
