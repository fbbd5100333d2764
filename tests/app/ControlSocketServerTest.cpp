/*
 * Drives a ControlSocketServer through a real Unix socket in a temporary directory, with the
 * clients in the same thread as the server. SetUp() listens first and hands the descriptor to the
 * server; client() connects and sends, serve() or a wait runs the event loop, and answer() polls
 * for the reply without blocking. Two times are in play: the idle limit follows the virtual
 * clock_, while the moment in a request comes from the real monotonic clock. The handler just
 * records commands in handled_, which shows whether a request was carried out.
 */
#include "app/ControlSocketServer.h"
#include "app/InstanceChannel.h"
#include "core/VirtualClock.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pellow;

// The control socket's server on a real socket, its time on a virtual clock.
namespace {

class ControlSocketServerTest : public testing::Test {
protected:
    void SetUp() override
    {
        const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("pellow.socket")));
        // Copied without a terminator; address_ starts zeroed, which supplies it.
        std::memcpy(address_.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // Non-blocking, so accepting with no client in the backlog returns at once instead of
        // hanging the test's only thread.
        listening_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(listening_, reinterpret_cast<const sockaddr *>(&address_), sizeof address_), 0);
        ASSERT_EQ(::listen(listening_, 64), 0);
        server_ = std::make_unique<ControlSocketServer>(
            listening_,
            [this](const QByteArray &command) {
                handled_.append(command);
                return QByteArray("OK");
            },
            clock_);
    }
    void TearDown() override
    {
        // The server goes before the descriptors are closed and while handled_, which its handler
        // writes to, still exists.
        server_.reset();
        for (const int fd : clients_)
            ::close(fd);
        ::close(listening_);
    }

    // A connected client that has sent line (nothing when empty).
    int client(const QByteArray &line = {})
    {
        // Connecting completes once the client is in the backlog, so it can connect and send here
        // before the server has accepted it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&address_), sizeof address_), 0);
        if (!line.isEmpty()) {
            EXPECT_EQ(::send(fd, line.constData(), static_cast<size_t>(line.size()), MSG_NOSIGNAL), line.size());
        }
        clients_.push_back(fd);
        return fd;
    }

    // Lets the server take up what is ready, without moving its clock.
    static void serve()
    {
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            // processEvents() alone does not carry out deleteLater() here, so those deletions are
            // sent explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // What the server has sent and whether it closed: nothing while it has
    // done neither.
    static std::optional<QByteArray> answer(int fd)
    {
        QByteArray received;
        for (;;) {
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            // End of stream gives a value even if no byte came: an empty one means closed without
            // a word, unlike none.
            if (n == 0)
                return received;
            return std::nullopt;
        }
    }

    // The moment is absolute: at 10000 ms, 4000 makes "Switch 14000" and -1 makes "Switch 9999",
    // already past.
    static QByteArray request(const char *command, std::int64_t giveUpIn)
    {
        return QByteArray(command) + ' ' + QByteArray::number(InstanceChannel::monotonicMillis() + giveUpIn) + '\n';
    }

    QTemporaryDir dir_;
    sockaddr_un address_{AF_UNIX, {}};
    int listening_ = -1;
    VirtualClock clock_;
    QList<QByteArray> handled_;
    std::unique_ptr<ControlSocketServer> server_;
    std::vector<int> clients_;
};

TEST_F(ControlSocketServerTest, aRequestIsCarriedOutOnlyWhileItsClientStillWaits)
{
    const struct {
        const char *name;
        QByteArray line;
        bool clientLeaves;
        const char *answer;
        bool carriedOut;
    } cases[] = {
        {"in time", request("Switch", 4000), false, "OK\n", true},
        {"a client naming no moment", "Switch\n", false, "OK\n", true},
        {"after its client gave up", request("Switch", -1), false, "ERROR too late\n", false},
        {"its client has left", request("Switch", 4000), true, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        handled_.clear();
        const int fd = client(c.line);
        // Closing the sending half after the line leaves the server a complete request followed by
        // end of stream. No answer is read for this row; handled_ alone decides.
        if (c.clientLeaves)
            ::shutdown(fd, SHUT_WR);
        std::optional<QByteArray> received;
        if (c.clientLeaves) {
            serve();
        } else {
            ASSERT_TRUE(test::waitFor([&] { return (received = answer(fd)).has_value(); }));
            EXPECT_EQ(*received, c.answer);
        }
        EXPECT_EQ(handled_.size(), c.carriedOut ? 1 : 0);
    }
}

TEST_F(ControlSocketServerTest, aSilentClientIsLetGoAfterTheIdleLimit)
{
    const int silent = client();
    // Lets the server accept the client before the clock moves, so the idle time counts from here.
    serve();
    clock_.advance(ControlSocketServer::kIdleLimit - Clock::Seconds(0.1));
    serve();
    EXPECT_FALSE(answer(silent)) << "let go early";
    // The two steps add up to exactly the limit, so the client must stay at 0.1 s short of it and
    // be gone on reaching it.
    clock_.advance(Clock::Seconds(0.1));
    serve();
    EXPECT_EQ(answer(silent), QByteArray());
    EXPECT_TRUE(handled_.isEmpty());
}

// At the cap the next client waits in the backlog, and is answered once a
// connection is done.
TEST_F(ControlSocketServerTest, pastTheCapAClientWaitsForARoom)
{
    std::vector<int> silent;
    for (int i = 0; i < ControlSocketServer::kMaxConnections; ++i)
        silent.push_back(client());
    serve();
    const int waiting = client(request("Status", 4000));
    serve();
    EXPECT_FALSE(answer(waiting)) << "answered past the cap";
    EXPECT_TRUE(handled_.isEmpty());

    ::close(silent.front());
    // Removed from the list too, or TearDown() would close the same number again, by then perhaps
    // another descriptor.
    std::erase(clients_, silent.front());
    std::optional<QByteArray> received;
    ASSERT_TRUE(test::waitFor([&] { return (received = answer(waiting)).has_value(); }));
    EXPECT_EQ(*received, "OK\n");
    EXPECT_EQ(handled_, QList<QByteArray>{"Status"});
}

} // namespace
