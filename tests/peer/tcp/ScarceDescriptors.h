#pragma once

#include <QByteArray>
#include <QHostAddress>

#include <sys/types.h>

#include <vector>

namespace pellow::test {

// Lowers this process's soft descriptor limit to `limit` for its lifetime.
class DescriptorLimit {
public:
    explicit DescriptorLimit(long limit);
    ~DescriptorLimit();
    bool isSet() const { return set_; }

private:
    long saved_ = 0;
    bool set_ = false;
};

// The descriptor limit under which exactly `free` numbers are unused now
// (descriptors are handed out lowest first; some high ones may be inherited).
long limitLeavingFree(int free);

// Takes every descriptor still free, as another part of the process might.
class DescriptorHog {
public:
    DescriptorHog();
    ~DescriptorHog() { release(); }
    int taken() const { return int(held_.size()); }
    void release();

private:
    std::vector<int> held_;
};

// Counts the descriptors still free, taking and giving them back at once.
int freeDescriptors();

// A loopback client whose descriptor is made up front, so it can still
// connect when the process has no descriptor left.
class PreparedClient {
public:
    explicit PreparedClient(const QHostAddress &source);
    ~PreparedClient();

    // Connects (the kernel completes it without the listener) and sends.
    bool send(quint16 port, const QByteArray &bytes);
    // Takes in what has arrived; true once the far end closed.
    bool poll();
    QByteArray received;

private:
    int descriptor_ = -1;
    QHostAddress source_;
    bool closed_ = false;
};

// Connections from 127.0.0.1 that send the start of a message and no more,
// held by a child process, so they use none of this process's descriptors,
// as a stranger on the network would.
class ConnectionFlood {
public:
    ConnectionFlood(quint16 port, int count);
    ~ConnectionFlood();

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

} // namespace pellow::test
