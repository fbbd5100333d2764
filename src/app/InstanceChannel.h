#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellow {

// Where this user's running Pellow is found: a lock that the running instance
// holds for its whole life, and the control socket beside it, both in the
// user's private runtime folder. Plain code: the command line speaks the
// socket without loading the application.
//
// A request is one line: the command, a space and the moment (milliseconds
// of the machine's monotonic clock, which every process reads alike) after
// which the asking process has given up on it; the instance does not carry
// out a request it takes up later. The answer is what comes back up to the
// end of the stream.
struct InstanceChannel {
    std::string lockPath;
    std::string socketPath;

    explicit InstanceChannel(const std::string &folder);

    // The commands of the control socket and of the D-Bus interface.
    static constexpr const char kShowPopover[] = "ShowPopover";
    static constexpr const char kSwitch[] = "Switch";
    static constexpr const char kRelease[] = "Release";
    static constexpr const char kStatus[] = "Status";
    // The answer to a request taken up after its moment.
    static constexpr const char kTooLate[] = "ERROR too late";

    // Some process holds the lock.
    bool isLockHeld() const;

    struct Reply {
        enum class Outcome { answered, notRunning, notAnswering };
        Outcome outcome;
        std::string text;
    };
    // Sends one command to the running instance and reads its answer. Waits a
    // little for an instance that holds the lock but is still starting.
    Reply ask(std::string_view command) const;

    // The machine's monotonic clock in milliseconds.
    static std::int64_t monotonicMillis();

    struct Request {
        std::string command;
        // Absent in a request of a client that names no moment.
        std::optional<std::int64_t> giveUpAt;
    };
    // One request line, without its line end.
    static Request parseRequest(std::string_view line);
};

} // namespace pellow
