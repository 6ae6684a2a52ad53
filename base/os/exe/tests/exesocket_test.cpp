#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exenetint.h"
#include "base/os/exe/exesocket.h"
#include "tests/support/testsupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A connection as its notify procedure saw it

struct Event {
    unsigned event;
    CExeSocket* socket;
    void* param;
    std::string data; // DATA and SENT
    const void* sentData;
    NetAddr peer; // FAILED and CONNECTED
    uint32_t firstByte;
};

struct Connection {
    std::mutex lock;
    std::vector<Event> events;
    std::string received; // every new byte, in order
    std::atomic<uint32_t> consumeAtMost{UINT32_MAX};
    std::atomic<bool> refuse{false}; // answer false to CONNECTED
    std::function<void(CExeSocket*)> onConnected;
    CExeSocket* socket = nullptr;
    uint32_t socketId = 0;
    uint32_t lastRemaining = 0; // bytes left unconsumed by the last DATA

    size_t Count(unsigned event) {
        std::lock_guard<std::mutex> guard(lock);
        size_t count = 0;
        for (const Event& e : events)
            count += e.event == event;
        return count;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    std::string Received() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }
    bool WaitFor(unsigned event, size_t count = 1) {
        return TestWaitUntil([this, event, count] { return Count(event) >= count; });
    }
};

int s_sendParams[4];

bool Notify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData) {
    Connection* connection = reinterpret_cast<Connection*>(*userData);
    if (event == SOCKET_EVENT_FAILED || event == SOCKET_EVENT_CONNECTED) {
        const SocketConnectRecord* const connect = static_cast<const SocketConnectRecord*>(record);
        EXPECT_TRUE(event == SOCKET_EVENT_FAILED || !*userData) << "user data starts at 0";
        connection = static_cast<Connection*>(connect->param);
        *userData = reinterpret_cast<uintptr_t>(connection);
        EXPECT_EQ(0u, connect->reserved);
        const uint8_t zero[sizeof(NetAddr)] = {};
        EXPECT_EQ(0, memcmp(&connect->local, zero, sizeof(zero)));
        Event e{event, socket, connect->param, {}, nullptr, connect->peer, connect->firstByte};
        {
            std::lock_guard<std::mutex> guard(connection->lock);
            connection->events.push_back(e);
            if (event == SOCKET_EVENT_CONNECTED)
                connection->socket = socket;
        }
        if (event == SOCKET_EVENT_CONNECTED && connection->onConnected)
            connection->onConnected(socket);
        return !connection->refuse.load();
    }
    EXPECT_NE(nullptr, connection);
    EXPECT_EQ(connection->socket, socket);
    std::lock_guard<std::mutex> guard(connection->lock);
    if (event == SOCKET_EVENT_DISCONNECTED) {
        EXPECT_EQ(nullptr, record);
        connection->events.push_back({event, socket, nullptr, {}, nullptr, {}, 0});
        return true;
    }
    SocketDataRecord* const data = static_cast<SocketDataRecord*>(record);
    EXPECT_EQ(0u, data->reserved);
    EXPECT_EQ(0u, data->consumed);
    connection->events.push_back({event,
                                  socket,
                                  data->param,
                                  std::string(reinterpret_cast<const char*>(data->data), data->bytes),
                                  data->data,
                                  {},
                                  0});
    if (event == SOCKET_EVENT_DATA) {
        EXPECT_EQ(nullptr, data->param);
        EXPECT_GT(data->bytes, connection->lastRemaining) << "new bytes follow the rest";
        connection->received.append(reinterpret_cast<const char*>(data->data) + connection->lastRemaining,
                                    data->bytes - connection->lastRemaining);
        data->consumed = std::min(connection->consumeAtMost.load(), data->bytes);
        connection->lastRemaining = data->bytes - data->consumed;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The other end, on the loopback

class Listener {
public:
    explicit Listener(int backlog = 8) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
        socklen_t length = sizeof(addr);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &length);
        m_port = ntohs(addr.sin_port);
        if (backlog >= 0) {
            EXPECT_EQ(0, listen(m_fd, backlog));
        }
    }
    ~Listener() { close(m_fd); }

    NetAddr Addr() const {
        NetAddr addr = {};
        addr.family = NET_FAMILY_INET;
        addr.address = htonl(INADDR_LOOPBACK);
        AddrSetPort(m_port, &addr);
        return addr;
    }
    // The next connection, waited for at most ten seconds.
    int Accept() {
        pollfd ready = {m_fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            return -1;
        return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    uint16_t Port() const { return m_port; }

private:
    int m_fd;
    uint16_t m_port;
};

// Reads until bytes have arrived or the stream ends.
std::string ReadAll(int fd, size_t bytes) {
    std::string text;
    char buffer[65536];
    while (text.size() < bytes) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 10000) != 1)
            break;
        const ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            break;
        text.append(buffer, (size_t)got);
    }
    return text;
}

bool WaitForEnd(int fd) {
    char byte;
    pollfd ready = {fd, POLLIN, 0};
    return poll(&ready, 1, 10000) == 1 && recv(fd, &byte, 1, 0) == 0;
}

void SendAll(int fd, const std::string& text) {
    ASSERT_EQ((ssize_t)text.size(), send(fd, text.data(), text.size(), MSG_NOSIGNAL));
}

struct FailingSend {
    static inline std::atomic<int> calls{0};
    // The first call would block, every later one fails.
    static ssize_t Send(int, const void*, size_t, int) {
        errno = calls++ ? EIO : EAGAIN;
        return -1;
    }
    static ssize_t FailAtOnce(int, const void*, size_t, int) {
        errno = ECONNRESET;
        return -1;
    }
};

// A procedure that reconnects on failure, as a client with a server list
// would, and closes in its disconnect event.
struct Chain {
    static inline NetAddr good;
    static inline Connection second;
    static inline std::atomic<int> closed{0};
    static bool Proc(CExeSocket* socket, unsigned event, void*, uintptr_t* userData) {
        if (event == SOCKET_EVENT_FAILED) {
            uint32_t id;
            SocketConnect(&id, &good, Chain::Proc, &second, nullptr, 0, 0, 0);
            return true;
        }
        if (event == SOCKET_EVENT_CONNECTED) {
            *userData = 1;
            SocketDisconnect(socket, true);
            return true;
        }
        if (event == SOCKET_EVENT_DISCONNECTED) {
            SocketClose(socket);
            ++closed;
        }
        return true;
    }
};

class SocketTest : public testing::Test {
protected:
    void TearDown() override {
        IExeSocketSetSendProc(nullptr);
        ExeTeardown();
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    }

    // Connects and waits for the outcome: the socket, or null on failure.
    CExeSocket* Connect(Connection* connection, const NetAddr& addr, const char* firstData = nullptr) {
        const unsigned firstBytes = firstData ? (unsigned)strlen(firstData) : 0;
        SocketConnect(&connection->socketId, &addr, Notify, connection, firstData, firstBytes, 65535, 65535);
        EXPECT_TRUE(TestWaitUntil([connection] {
            return connection->Count(SOCKET_EVENT_CONNECTED) + connection->Count(SOCKET_EVENT_FAILED) > 0;
        }));
        std::lock_guard<std::mutex> guard(connection->lock);
        return connection->socket;
    }
    // Shuts the connection down, waits for its last event and releases it.
    static void Close(Connection* connection) {
        SocketDisconnect(connection->socket, true);
        ASSERT_TRUE(connection->WaitFor(SOCKET_EVENT_DISCONNECTED));
        SocketClose(connection->socket);
    }
};

} // namespace

TEST_F(SocketTest, ConnectGivesEventOneAndSendsTheFirstData) {
    Listener listener;
    Connection connection;
    const NetAddr addr = listener.Addr();
    uint32_t otherId = 0;
    Connection other;
    CExeSocket* const socket = Connect(&connection, addr, "Hello");
    ASSERT_NE(nullptr, socket);
    SocketConnect(&otherId, &addr, Notify, &other, nullptr, 0, 0, 0);
    EXPECT_EQ(1u, connection.socketId);
    EXPECT_EQ(2u, otherId);

    const std::vector<Event> events = connection.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(SOCKET_EVENT_CONNECTED, events[0].event);
    EXPECT_EQ(&connection, events[0].param);
    EXPECT_EQ('H', events[0].firstByte);
    EXPECT_EQ(NET_FAMILY_INET, events[0].peer.family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), events[0].peer.address);
    EXPECT_EQ(listener.Port(), NetToHostShortField(&events[0].peer));

    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ("Hello", ReadAll(peer, 5));
    ASSERT_TRUE(SocketSend(socket, " world", 6));
    SocketSetNoDelay(socket, false);
    EXPECT_EQ(" world", ReadAll(peer, 6));

    ASSERT_TRUE(other.WaitFor(SOCKET_EVENT_CONNECTED));
    EXPECT_EQ(0u, other.Events()[0].firstByte);
    Close(&connection);
    Close(&other);
    EXPECT_TRUE(WaitForEnd(peer));
    close(peer);
    EXPECT_EQ(0u, IExeSocketRegisteredCount());
}

TEST_F(SocketTest, PartialConsumptionPresentsTheRestAgain) {
    Listener listener;
    Connection connection;
    connection.consumeAtMost = 2;
    ASSERT_NE(nullptr, Connect(&connection, listener.Addr()));
    const int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    const std::string stream = "abcdefghijklmnop";
    SendAll(peer, stream.substr(0, 6));
    ASSERT_TRUE(TestWaitUntil([&connection] { return connection.Received().size() == 6; }));
    SendAll(peer, stream.substr(6));
    ASSERT_TRUE(TestWaitUntil([&connection, &stream] { return connection.Received() == stream; }));

    // Every presentation is the stream from the first unconsumed byte on.
    size_t consumed = 0;
    unsigned presentedAgain = 0;
    for (const Event& event : connection.Events()) {
        if (event.event != SOCKET_EVENT_DATA)
            continue;
        EXPECT_EQ(stream.substr(consumed, event.data.size()), event.data);
        presentedAgain += event.data.size() > 2 && consumed > 0;
        consumed += 2;
    }
    EXPECT_GT(presentedAgain, 0u);
    Close(&connection);
    close(peer);
}

TEST_F(SocketTest, RefusedPortGivesEventZero) {
    // Bound but not listening: the connect is refused.
    Listener closed(-1);
    Connection connection;
    EXPECT_EQ(nullptr, Connect(&connection, closed.Addr(), "x"));
    const std::vector<Event> events = connection.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(SOCKET_EVENT_FAILED, events[0].event);
    EXPECT_EQ(nullptr, events[0].socket);
    EXPECT_EQ(&connection, events[0].param);
    EXPECT_EQ('x', events[0].firstByte);
    const uint8_t zero[sizeof(NetAddr)] = {};
    EXPECT_EQ(0, memcmp(&events[0].peer, zero, sizeof(zero)));
    // The failed connection is gone with the event.
    ASSERT_TRUE(TestWaitUntil([] { return IExeSocketRegisteredCount() == 0; }));
    ExeTeardown();
    EXPECT_EQ(1u, connection.Events().size());
}

TEST_F(SocketTest, PeerCloseGivesExactlyOneEventTwo) {
    Listener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    const int peer = listener.Accept();
    SendAll(peer, "last words");
    close(peer);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_EQ("last words", connection.Received());
    EXPECT_FALSE(SocketSend(socket, "late", 4));
    EXPECT_FALSE(SocketSendNotify(socket, "late", 4, nullptr));
    // A disconnect after the end changes nothing.
    SocketDisconnect(socket, true);
    SocketClose(socket);
    ExeTeardown(); // the socket thread has run everything it had
    const std::vector<Event> events = connection.Events();
    EXPECT_EQ(1u, connection.Count(SOCKET_EVENT_DISCONNECTED));
    EXPECT_EQ(SOCKET_EVENT_DISCONNECTED, events.back().event);
}

TEST_F(SocketTest, FullReceiveBufferIsNotAClose) {
    Listener listener;
    Connection connection;
    connection.consumeAtMost = 0;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    const int peer = listener.Accept();
    const std::string stream(4000, 'z');
    SendAll(peer, stream);
    ASSERT_TRUE(
        TestWaitUntil([&connection] { return connection.Received().size() == SOCKET_RECEIVE_BUFFER_BYTES; }));

    // Still connected both ways: a send goes through and reports.
    ASSERT_TRUE(SocketSendNotify(socket, "ping", 4, &s_sendParams[0]));
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_SENT));
    EXPECT_EQ("ping", ReadAll(peer, 4));
    EXPECT_EQ(0u, connection.Count(SOCKET_EVENT_DISCONNECTED));

    // The peer's close still ends it, once.
    close(peer);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    SocketClose(socket);
    ExeTeardown();
    EXPECT_EQ(1u, connection.Count(SOCKET_EVENT_DISCONNECTED));
    for (const Event& event : connection.Events()) {
        if (event.event == SOCKET_EVENT_DATA) {
            EXPECT_LE(event.data.size(), SOCKET_RECEIVE_BUFFER_BYTES);
        }
    }
}

TEST_F(SocketTest, SendNotifyReportsInOrder) {
    Listener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    const int peer = listener.Accept();
    static const char first[] = "one", second[] = "two";
    ASSERT_TRUE(SocketSendNotify(socket, first, 3, &s_sendParams[0]));
    ASSERT_TRUE(SocketSendNotify(socket, second, 3, &s_sendParams[1]));
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_SENT, 2));
    EXPECT_EQ("onetwo", ReadAll(peer, 6));

    std::vector<Event> sent;
    for (const Event& event : connection.Events()) {
        if (event.event == SOCKET_EVENT_SENT)
            sent.push_back(event);
    }
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(&s_sendParams[0], sent[0].param);
    EXPECT_EQ(first, sent[0].sentData);
    EXPECT_EQ("one", sent[0].data);
    EXPECT_EQ(&s_sendParams[1], sent[1].param);
    EXPECT_EQ(second, sent[1].sentData);
    Close(&connection);
    close(peer);
}

TEST_F(SocketTest, LargeSendsQueueAndArriveWhole) {
    Listener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    const int peer = listener.Accept();
    std::string stream(8 << 20, 0);
    for (size_t index = 0; index < stream.size(); ++index)
        stream[index] = (char)(index * 7 + index / 4096);
    // Far more than the system's buffers take at once.
    ASSERT_TRUE(SocketSend(socket, stream.data(), (unsigned)stream.size() / 2));
    ASSERT_TRUE(SocketSendNotify(socket, stream.data() + stream.size() / 2, (unsigned)stream.size() / 2,
                                 &s_sendParams[0]));
    EXPECT_EQ(stream, ReadAll(peer, stream.size()));
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_SENT));
    Close(&connection);
    close(peer);
}

TEST_F(SocketTest, FailedSendsAreReported) {
    Listener listener;

    // A send that fails at once answers false; the connection ends, once.
    Connection direct;
    CExeSocket* socket = Connect(&direct, listener.Addr());
    ASSERT_NE(nullptr, socket);
    IExeSocketSetSendProc(FailingSend::FailAtOnce);
    EXPECT_FALSE(SocketSend(socket, "lost", 4));
    ASSERT_TRUE(direct.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_FALSE(SocketSend(socket, "more", 4));
    SocketClose(socket);

    // A queued send that fails later ends the connection the same way.
    Connection queued;
    IExeSocketSetSendProc(FailingSend::Send);
    socket = Connect(&queued, listener.Addr());
    ASSERT_NE(nullptr, socket);
    EXPECT_TRUE(SocketSendNotify(socket, "queued", 6, &s_sendParams[0]));
    ASSERT_TRUE(queued.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_FALSE(SocketSend(socket, "more", 4));
    SocketClose(socket);
    ExeTeardown();
    EXPECT_EQ(1u, direct.Count(SOCKET_EVENT_DISCONNECTED));
    EXPECT_EQ(1u, queued.Count(SOCKET_EVENT_DISCONNECTED));
    // The notice of the accepted send still came, before the end.
    const std::vector<Event> events = queued.Events();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(SOCKET_EVENT_SENT, events[1].event);
    EXPECT_EQ(SOCKET_EVENT_DISCONNECTED, events[2].event);
}

TEST_F(SocketTest, RefusingTheConnectEndsItAtOnce) {
    Listener listener;
    Connection connection;
    connection.refuse = true;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    const int peer = listener.Accept();
    EXPECT_TRUE(WaitForEnd(peer));
    close(peer);
    SocketClose(socket);
    EXPECT_EQ(2u, connection.Events().size());
}

TEST_F(SocketTest, CancelFailsPendingConnectsOnly) {
    // A listener whose accept queue is full drops further connection
    // requests: their connects stay pending.
    Listener full(0);
    const NetAddr addr = full.Addr();
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target = {};
    target.sin_family = AF_INET;
    target.sin_port = addr.port;
    target.sin_addr.s_addr = addr.address;
    ASSERT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&target), sizeof(target)));

    Listener listener;
    Connection connected;
    CExeSocket* const socket = Connect(&connected, listener.Addr());
    ASSERT_NE(nullptr, socket);

    Connection pending, untouched;
    SocketConnect(&pending.socketId, &addr, Notify, &pending, nullptr, 0, 0, 0);
    uint32_t untouchedId = 0;
    struct Other {
        static bool Proc(CExeSocket* s, unsigned event, void* record, uintptr_t* userData) {
            return Notify(s, event, record, userData);
        }
    };
    SocketConnect(&untouchedId, &addr, Other::Proc, &untouched, nullptr, 0, 0, 0);

    SocketConnectCancel(Notify, 0); // every socket of Notify: the connected one keeps going
    ASSERT_TRUE(pending.WaitFor(SOCKET_EVENT_FAILED));
    EXPECT_EQ(1u, pending.Events().size());
    ASSERT_TRUE(SocketSendNotify(socket, "alive", 5, &s_sendParams[0]));
    ASSERT_TRUE(connected.WaitFor(SOCKET_EVENT_SENT));
    ASSERT_EQ(2u, connected.Events().size());

    // The other procedure's connect is still pending until cancelled by id.
    EXPECT_EQ(0u, untouched.Events().size());
    SocketConnectCancel(Other::Proc, untouchedId);
    ASSERT_TRUE(untouched.WaitFor(SOCKET_EVENT_FAILED));
    Close(&connected);
    close(filler);
}

TEST_F(SocketTest, DisconnectWithoutReportStillEndsOnce) {
    Listener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    const int peer = listener.Accept();
    SocketDisconnect(socket, false);
    EXPECT_FALSE(SocketSend(socket, "after", 5)) << "shut down";
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_TRUE(WaitForEnd(peer));
    SocketClose(socket);
    close(peer);
    ExeTeardown();
    EXPECT_EQ(1u, connection.Count(SOCKET_EVENT_DISCONNECTED));
}

TEST_F(SocketTest, ClosingALiveConnectionIsFatal) {
    Listener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    EXPECT_DEATH(SocketClose(socket), "Assertion: IsDisconnected\\(\\) \\|\\| !IsConnected\\(\\)");
    Close(&connection);
}

TEST_F(SocketTest, NotifyProceduresMayConnectAndCloseFromTheSocketThread) {
    Listener refused(-1);
    Listener listener;
    Chain::good = listener.Addr();
    uint32_t id;
    const NetAddr bad = refused.Addr();
    SocketConnect(&id, &bad, Chain::Proc, nullptr, nullptr, 0, 0, 0);
    ASSERT_TRUE(TestWaitUntil([] { return Chain::closed.load() == 1; }));
    ASSERT_TRUE(TestWaitUntil([] { return IExeSocketRegisteredCount() == 0; }));
}
