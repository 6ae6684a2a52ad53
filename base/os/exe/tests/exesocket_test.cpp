/*
 * Drives the socket layer over loopback connections and checks which events a notify procedure
 * receives, in what order and with what data. A test hands a Connection to SocketConnect as the
 * connect parameter; Notify picks it up from the first event, keeps it as the socket's user data
 * and records what follows, while the test thread waits on those records. Because events arrive on
 * the socket thread, the records sit behind a mutex and the switches are atomics. A socket must
 * have had its DISCONNECTED event before SocketClose, so tests wait for that event first and tear
 * the executive down before counting events that must not come twice.
 */
#include <gtest/gtest.h>

#include "base/os/exe/exeapi.h"
#include "base/os/exe/exenetint.h"
#include "base/os/exe/exesocket.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testnet.h"
#include "tests/support/testsupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// A connection as its notify procedure saw it

struct Event {
    unsigned event;
    CExeSocket* socket;
    void* param;
    // A copy, so that a test can compare the bytes long after the procedure has returned and the
    // receive buffer has moved on.
    std::string data; // DATA and SENT
    // Kept for its address: tests compare it with the pointer they sent from and do not read
    // through it.
    const void* sentData;
    NetAddr peer; // FAILED and CONNECTED
    uint32_t firstByte;
};

// The lock covers events, received and socket, which the socket thread writes while a test reads.
// The switches and onConnected must be set before connecting, since the first event can arrive
// before SocketConnect returns. The object must outlive its socket's last event, because the user
// data points at it.
struct Connection {
    std::mutex lock;
    std::vector<Event> events;
    std::string received; // every new byte, in order
    std::atomic<uint32_t> consumeAtMost{UINT32_MAX};
    std::atomic<bool> refuse{false};     // answer false to CONNECTED
    std::atomic<bool> stopAtData{false}; // answer false to the first DATA
    std::function<void(CExeSocket*)> onConnected;
    CExeSocket* socket = nullptr;
    uint32_t socketId = 0;
    // Touched by Notify alone, under the lock; it marks how much of the next DATA record has
    // already been seen.
    uint32_t lastRemaining = 0; // bytes left unconsumed by the last DATA

    // Takes the lock itself, so it must not be called with the lock held: std::mutex is not
    // recursive.
    size_t Count(unsigned event) {
        std::lock_guard<std::mutex> guard(lock);
        size_t count = 0;
        for (const Event& e : events)
            count += e.event == event;
        return count;
    }
    // Returns a copy, so callers can walk the events without holding up the socket thread; events
    // added later do not show up in it.
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    std::string Received() {
        std::lock_guard<std::mutex> guard(lock);
        return received;
    }
    // Satisfied by count events or more. A test that forbids extra events has to check the exact
    // number separately, best after ExeTeardown.
    bool WaitFor(unsigned event, size_t count = 1) {
        return TestWaitUntil([this, event, count] { return Count(event) >= count; });
    }
};

// The addresses alone matter: they are distinct parameters to recognise again in the SENT events,
// and the values stay unused.
int s_sendParams[4];

// FAILED and CONNECTED find their Connection through the connect record and store it in the user
// data; later events have no such record and rely on that stored pointer. The answer comes from
// the refuse and stopAtData switches, so a test chooses the procedure's behaviour before it
// connects.
bool Notify(CExeSocket* socket, unsigned event, void* record, uintptr_t* userData) {
    Connection* connection = reinterpret_cast<Connection*>(*userData);
    if (event == SOCKET_EVENT_FAILED || event == SOCKET_EVENT_CONNECTED) {
        const SocketConnectRecord* const connect = static_cast<const SocketConnectRecord*>(record);
        // The zero start is demanded of CONNECTED only; a FAILED event passes whatever its user
        // data holds.
        EXPECT_TRUE(event == SOCKET_EVENT_FAILED || !*userData) << "user data starts at 0";
        connection = static_cast<Connection*>(connect->param);
        *userData = reinterpret_cast<uintptr_t>(connection);
        EXPECT_EQ(0u, connect->reserved);
        const uint8_t zero[sizeof(NetAddr)] = {};
        EXPECT_EQ(0, memcmp(&connect->local, zero, sizeof(zero)));
        Event e{event, socket, connect->param, {}, nullptr, connect->peer, connect->firstByte};
        {
            // The event and the socket are stored under one lock, so a thread that has counted
            // CONNECTED also finds the socket set. Connect relies on this.
            std::lock_guard<std::mutex> guard(connection->lock);
            connection->events.push_back(e);
            if (event == SOCKET_EVENT_CONNECTED)
                connection->socket = socket;
        }
        // Called after the guard's scope has ended, so the hook may use Count or Events without
        // deadlocking on the lock.
        if (event == SOCKET_EVENT_CONNECTED && connection->onConnected)
            connection->onConnected(socket);
        return !connection->refuse.load();
    }
    EXPECT_NE(nullptr, connection);
    EXPECT_EQ(connection->socket, socket);
    std::lock_guard<std::mutex> guard(connection->lock);
    // Has to be handled before the cast below, since this event carries a null record.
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
        // The parameter belongs to sends; received data has none.
        EXPECT_EQ(nullptr, data->param);
        EXPECT_GT(data->bytes, connection->lastRemaining) << "new bytes follow the rest";
        // A record starts again with the bytes left over last time, so only those past
        // lastRemaining are new. With a limit of 7, a record of 10 bytes leaves 3; if the next one
        // holds 5, its first 3 are skipped and 2 are appended.
        connection->received.append(reinterpret_cast<const char*>(data->data) + connection->lastRemaining,
                                    data->bytes - connection->lastRemaining);
        // Reporting fewer bytes than were presented asks for the rest to be presented again, in
        // front of whatever arrives next.
        data->consumed = std::min(connection->consumeAtMost.load(), data->bytes);
        connection->lastRemaining = data->bytes - data->consumed;
        return !connection->stopAtData.load();
    }
    return true;
}

struct FailingSend {
    static inline std::atomic<int> calls{0};
    // The first call would block, every later one fails.
    static ssize_t Send(int, const void*, size_t, int) {
        // The old value decides: 0 gives EAGAIN, so the data is queued; 1 and above give EIO, so
        // the retry from the queue fails.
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
    // Static because Proc has no object to reach it through. The test sets it before the first
    // connect, as Proc may read it on the socket thread at once.
    static inline NetAddr good;
    static inline Connection second;
    static inline std::atomic<int> closed{0};
    static bool Proc(CExeSocket* socket, unsigned event, void*, uintptr_t* userData) {
        // A failure of this second connect would come back here and connect again, so the chain
        // ends only if the good address accepts.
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
        // Closing is allowed here because the connection counts as disconnected by now. The
        // counter rises after SocketClose has returned, so a test that sees 1 knows the close was
        // made from inside the procedure.
        if (event == SOCKET_EVENT_DISCONNECTED) {
            SocketClose(socket);
            ++closed;
        }
        return true;
    }
};

// A stream whose every offset is easy to tell from its neighbours'.
std::string Pattern(size_t bytes) {
    std::string stream(bytes, 0);
    // Steps of 7 repeat after 256 bytes, and adding index / 4096 makes each 4096-byte block differ
    // from the one before: offset 0 gives 0, offset 1 gives 7, and offset 4096 gives 1 instead of
    // 0 again. A block that is lost or repeated therefore shows.
    for (size_t index = 0; index < stream.size(); ++index)
        stream[index] = (char)(index * 7 + index / 4096);
    return stream;
}

// The kinds of event in order.
std::vector<unsigned> Kinds(Connection& connection) {
    std::vector<unsigned> kinds;
    for (const Event& event : connection.Events())
        kinds.push_back(event.event);
    return kinds;
}

class SocketTest : public testing::Test {
protected:
    void TearDown() override {
        // Takes out the replacement that FailedSendsAreReported leaves installed, so the next test
        // does not inherit it.
        IExeSocketSetSendProc(nullptr);
        // Some tests have already torn down themselves to settle their events, so this can be the
        // second call in a row.
        ExeTeardown();
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    }

    // Connects and waits for the outcome: the socket, or null on failure.
    CExeSocket* Connect(Connection* connection, const NetAddr& addr, const char* firstData = nullptr,
                        unsigned bufferBytes = 65535) {
        const unsigned firstBytes = firstData ? (unsigned)strlen(firstData) : 0;
        SocketConnect(&connection->socketId, &addr, Notify, connection, firstData, firstBytes, bufferBytes,
                      bufferBytes);
        // Either outcome ends the wait, so a refused connect does not run into the time limit. The
        // Connection must be fresh: an outcome left from an earlier connect would satisfy this
        // immediately.
        EXPECT_TRUE(TestWaitUntil([connection] {
            return connection->Count(SOCKET_EVENT_CONNECTED) + connection->Count(SOCKET_EVENT_FAILED) > 0;
        }));
        // Notify sets the socket for CONNECTED alone, so after FAILED this is still the initial
        // null.
        std::lock_guard<std::mutex> guard(connection->lock);
        return connection->socket;
    }
    // Shuts the connection down, waits for its last event and releases it.
    static void Close(Connection* connection) {
        SocketDisconnect(connection->socket, true);
        // SocketClose asserts on a live connection, hence the wait. If it fails, ASSERT_TRUE
        // returns from this helper only: the socket stays open and the calling test goes on.
        ASSERT_TRUE(connection->WaitFor(SOCKET_EVENT_DISCONNECTED));
        SocketClose(connection->socket);
    }
};

} // namespace

TEST_F(SocketTest, ConnectGivesEventOneAndSendsTheFirstData) {
    CTestNetListener listener;
    Connection connection;
    const NetAddr addr = listener.Addr();
    uint32_t otherId = 0;
    Connection other;
    CExeSocket* const socket = Connect(&connection, addr, "Hello");
    ASSERT_NE(nullptr, socket);
    SocketConnect(&otherId, &addr, Notify, &other, nullptr, 0, 0, 0);
    // Ids are expected to count from 1 in this test, even when earlier tests in the process have
    // made connections.
    EXPECT_EQ(1u, connection.socketId);
    EXPECT_EQ(2u, otherId);

    const std::vector<Event> events = connection.Events();
    // The first data is part of the connect and gives no SENT event of its own.
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(SOCKET_EVENT_CONNECTED, events[0].event);
    EXPECT_EQ(&connection, events[0].param);
    EXPECT_EQ('H', events[0].firstByte);
    EXPECT_EQ(NET_FAMILY_INET, events[0].peer.family);
    EXPECT_EQ(htonl(INADDR_LOOPBACK), events[0].peer.address);
    EXPECT_EQ(listener.Port(), NetToHostShortField(&events[0].peer));

    // Connect had waited for the first connection before the second was requested, so the first
    // one accepted here is the one that sent Hello.
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    EXPECT_EQ("Hello", peer->Read(5));
    ASSERT_TRUE(SocketSend(socket, " world", 6));
    SocketSetNoDelay(socket, false);
    EXPECT_EQ(" world", peer->Read(6));

    ASSERT_TRUE(other.WaitFor(SOCKET_EVENT_CONNECTED));
    EXPECT_EQ(0u, other.Events()[0].firstByte);
    Close(&connection);
    Close(&other);
    EXPECT_TRUE(peer->WaitForEnd());
    EXPECT_EQ(0u, IExeSocketRegisteredCount());
}

TEST_F(SocketTest, StreamsArriveWholeWhateverTheProcedureConsumes) {
    struct Case {
        uint32_t consumeAtMost;
        size_t bytes;
        size_t peerChunk;
    };
    const Case cases[] = {
        {UINT32_MAX, 1 << 20, 1 << 20}, // all at once, far more than the buffer holds
        {1000, 256 << 10, 4096},        // consumption out of step with the buffer
        {7, 16 << 10, 3},               // small pieces both ways
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.consumeAtMost);
        CTestNetListener listener;
        Connection connection;
        connection.consumeAtMost = c.consumeAtMost;
        ASSERT_NE(nullptr, Connect(&connection, listener.Addr()));
        std::unique_ptr<CTestNetPeer> peer = listener.Accept();
        ASSERT_TRUE(peer);
        const std::string stream = Pattern(c.bytes);
        // The last piece may be short, since substr stops at the end: 16384 bytes in pieces of 3
        // make 5461 full sends and one of a single byte.
        for (size_t offset = 0; offset < stream.size(); offset += c.peerChunk)
            ASSERT_TRUE(peer->Send(stream.substr(offset, c.peerChunk)));
        // Notify counts bytes when they are first presented, so this can be reached while the last
        // of them are still unconsumed.
        ASSERT_TRUE(TestWaitUntil([&] { return connection.Received().size() >= stream.size(); }));
        EXPECT_TRUE(connection.Received() == stream);

        // Every presentation is the stream from the first unconsumed byte on.
        size_t consumed = 0;
        for (const Event& event : connection.Events()) {
            if (event.event != SOCKET_EVENT_DATA)
                continue;
            ASSERT_LE(event.data.size(), SOCKET_RECEIVE_BUFFER_BYTES);
            // The position advances by what was consumed, not by what was shown. With a limit of
            // 7, a first record of 10 bytes moves it to 7, and the next record must match the
            // stream from offset 7.
            ASSERT_EQ(0, stream.compare(consumed, event.data.size(), event.data)) << consumed;
            consumed += std::min<size_t>(c.consumeAtMost, event.data.size());
        }
        Close(&connection);
    }
}

TEST_F(SocketTest, RefusedPortGivesEventZero) {
    CTestNetListener closed(CTestNetListener::TEST_NET_REFUSE);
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
    // After the teardown no event can still be on its way, so the count below proves that the
    // failure was reported once.
    ExeTeardown();
    EXPECT_EQ(1u, connection.Events().size());
}

TEST_F(SocketTest, ASocketTheSystemWillNotMakeFailsWithEventZero) {
    CTestNetListener listener;
    // Starts the socket thread, whose wake-up needs a descriptor too. It stays
    // open: a socket freed meanwhile would give its descriptor back.
    Connection first;
    ASSERT_NE(nullptr, Connect(&first, listener.Addr()));

    // No descriptor left below the limit: the system refuses the socket.
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    // The system hands out the lowest free descriptor, so its number is the limit at which nothing
    // is left. If 0 to 11 are in use, this gives 12, and a limit of 12 permits just those already
    // open.
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit tight = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be put back
    // without privileges.
    tight.rlim_cur = (rlim_t)lowestFree;
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &tight));
    Connection connection;
    const NetAddr addr = listener.Addr();
    const int error = SocketConnect(&connection.socketId, &addr, Notify, &connection, "x", 1, 0, 0);
    setrlimit(RLIMIT_NOFILE, &saved);

    // Checked after the limit is restored, since a failed assertion returning earlier would leave
    // the whole process short of descriptors. The failure is reported twice over: by the return
    // value here and by the event below.
    EXPECT_EQ(EMFILE, error);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_FAILED));
    const std::vector<Event> events = connection.Events();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(&connection, events[0].param);
    EXPECT_EQ('x', events[0].firstByte);
    // The one socket that remains registered is first, which is still connected.
    ASSERT_TRUE(TestWaitUntil([] { return IExeSocketRegisteredCount() == 1; }));
    Close(&first);
}

TEST_F(SocketTest, ThePeerEndingMidStreamGivesItsLastWordsThenOneLastEvent) {
    struct Case {
        bool reset;  // a dropped connection rather than an orderly close
        bool weSend; // with a send of ours queued, which then fails
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    // Outside the loop, because the sockets' events are counted again after the teardown and the
    // records must last until then.
    Connection connections[4];
    const std::string first = Pattern(100000), last = "last words", ours = Pattern(4 << 20);
    for (unsigned index = 0; index < 4; ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(index);
        Connection& connection = connections[index];
        // Holds the peer back until the first part has arrived and our send is queued. Declared
        // before the server, whose procedure refers to it, so it is destroyed after it.
        CTestNetGate endNow;
        CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
            // With small buffers, 4 MB of ours cannot fit in transit, so part of that send is
            // still queued when the peer ends.
            peer.SetReceiveBuffer(4096);
            peer.Send(first);
            if (!endNow.Wait())
                return;
            peer.Send(last);
            if (c.reset)
                peer.Reset();
            else
                peer.Close();
        });
        CExeSocket* const socket = Connect(&connection, server.Addr(), nullptr, 4096);
        ASSERT_NE(nullptr, socket);
        ASSERT_TRUE(TestWaitUntil([&] { return connection.Received().size() >= first.size(); }));
        if (c.weSend) {
            ASSERT_TRUE(SocketSendNotify(socket, ours.data(), (unsigned)ours.size(), &s_sendParams[0]));
        }
        endNow.Open();
        ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
        // The last words must arrive even when the peer resets or our own send fails.
        EXPECT_TRUE(connection.Received() == first + last);
        EXPECT_FALSE(SocketSend(socket, "late", 4));
        EXPECT_FALSE(SocketSendNotify(socket, "late", 4, nullptr));
        // A disconnect after the end changes nothing.
        SocketDisconnect(socket, true);
        SocketClose(socket);
    }
    ExeTeardown(); // the socket thread has run everything it had
    for (unsigned index = 0; index < 4; ++index) {
        Connection& connection = connections[index];
        EXPECT_EQ(1u, connection.Count(SOCKET_EVENT_DISCONNECTED)) << index;
        EXPECT_EQ(SOCKET_EVENT_DISCONNECTED, connection.Events().back().event) << index;
        // One SENT for the accepted send, even though it failed later. The late SocketSendNotify
        // answered false and so must not add another.
        EXPECT_EQ(cases[index].weSend ? 1u : 0u, connection.Count(SOCKET_EVENT_SENT)) << index;
    }
}

TEST_F(SocketTest, AFullBufferLeftUnconsumedEndsTheConnection) {
    CTestLogCapture log;
    CTestNetListener listener;
    Connection connection;
    connection.consumeAtMost = 0;
    ASSERT_NE(nullptr, Connect(&connection, listener.Addr()));
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    // Must be at least SOCKET_RECEIVE_BUFFER_BYTES, or the buffer would not fill and the
    // connection would stay open.
    ASSERT_TRUE(peer->Send(std::string(4000, 'z')));
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    // Waited for before SocketClose: the peer sees the end without the owner having to release the
    // socket.
    EXPECT_TRUE(peer->WaitForEnd());
    SocketClose(connection.socket);
    EXPECT_EQ(std::string(SOCKET_RECEIVE_BUFFER_BYTES, 'z'), connection.Received());
    EXPECT_EQ(
        1u, log.CountLines("the receive buffer is full and its procedure took nothing; the connection ends"));
}

TEST_F(SocketTest, AProcedureAnsweringFalseGetsNoMoreData) {
    CTestNetServer server([](CTestNetPeer& peer, unsigned) { peer.Send(Pattern(200000)); });
    Connection connection;
    connection.stopAtData = true;
    CExeSocket* const socket = Connect(&connection, server.Addr());
    ASSERT_NE(nullptr, socket);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_FALSE(SocketSend(socket, "late", 4));
    SocketClose(socket);
    ExeTeardown();
    // A single DATA event, although the peer sent far more than one record can hold.
    EXPECT_EQ((std::vector<unsigned>{SOCKET_EVENT_CONNECTED, SOCKET_EVENT_DATA, SOCKET_EVENT_DISCONNECTED}),
              Kinds(connection));
}

TEST_F(SocketTest, SendNotifyReportsInOrder) {
    CTestNetListener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    // SENT carries the caller's own pointer, and Notify reads the text through it, so the memory
    // has to stay valid until that event.
    static const char first[] = "one", second[] = "two";
    ASSERT_TRUE(SocketSendNotify(socket, first, 3, &s_sendParams[0]));
    ASSERT_TRUE(SocketSendNotify(socket, second, 3, &s_sendParams[1]));
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_SENT, 2));
    EXPECT_EQ("onetwo", peer->Read(6));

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
}

TEST_F(SocketTest, LargeSendsQueueAndArriveWhole) {
    CTestNetListener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    const std::string stream = Pattern(8 << 20);
    // Far more than the system's buffers take at once.
    ASSERT_TRUE(SocketSend(socket, stream.data(), (unsigned)stream.size() / 2));
    // The second half must wait behind what is left of the first; if it overtook, the stream read
    // by the peer would be out of order. Only this half asks for a SENT event.
    ASSERT_TRUE(SocketSendNotify(socket, stream.data() + stream.size() / 2, (unsigned)stream.size() / 2,
                                 &s_sendParams[0]));
    EXPECT_TRUE(peer->Read(stream.size()) == stream);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_SENT));
    Close(&connection);
}

TEST_F(SocketTest, ADisconnectSendsWhatIsQueuedFirst) {
    struct Case {
        bool report;
        size_t bytes;
    };
    const Case cases[] = {{true, 1 << 20}, {false, 1 << 20}, {true, 0}, {false, 0}};
    const std::string stream = Pattern(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.report << " " << c.bytes);
        CTestNetListener listener;
        // Small buffers both ways: most of the stream is still queued here
        // when the disconnect comes.
        listener.SetReceiveBuffer(4096);
        Connection connection;
        CExeSocket* const socket = Connect(&connection, listener.Addr(), nullptr, 4096);
        ASSERT_NE(nullptr, socket);
        std::unique_ptr<CTestNetPeer> peer = listener.Accept();
        ASSERT_TRUE(peer);
        if (c.bytes) {
            ASSERT_TRUE(SocketSendNotify(socket, stream.data(), (unsigned)c.bytes, &s_sendParams[0]));
        }
        SocketDisconnect(socket, c.report);
        // New sends are refused from the moment of the disconnect, even while queued bytes are
        // still going out: the peer has read nothing yet.
        EXPECT_FALSE(SocketSend(socket, "late", 4)) << "shut down";

        std::string got;
        EXPECT_TRUE(peer->WaitForEnd(&got, 30));
        EXPECT_FALSE(peer->WasReset());
        EXPECT_EQ(c.bytes, got.size());
        EXPECT_TRUE(got == stream.substr(0, c.bytes));
        ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
        SocketClose(socket);
        // The same events are expected for both values of report; just the SENT event drops out
        // when nothing was sent.
        std::vector<unsigned> kinds = {SOCKET_EVENT_CONNECTED, SOCKET_EVENT_SENT, SOCKET_EVENT_DISCONNECTED};
        if (!c.bytes)
            kinds.erase(kinds.begin() + 1);
        EXPECT_EQ(kinds, Kinds(connection));
    }
}

// A peer that keeps talking while this side ends must still get every byte
// sent: closing with its bytes unread, or refusing them after a shut-down of
// both directions, makes the system reset the connection and throw away what
// it had not yet sent. Here the peer stops reading for a while, so that the
// last bytes are still in the system's buffers when the owner closes.
TEST_F(SocketTest, AnEndDeliversEverythingWhileThePeerKeepsSending) {
    CTestNetListener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    const std::string stream = Pattern(200000);
    const size_t firstPart = 150000;
    ASSERT_TRUE(SocketSend(socket, stream.data(), (unsigned)stream.size()));
    // Comes straight after the send, so the end has to wait for whatever the system did not take
    // at once.
    SocketDisconnect(socket, true);

    std::atomic<bool> stop{false};
    std::thread talker([&stop, fd = peer->Fd()] {
        // A send blocks for at most 20 ms, so the talker gets back to its loop and notices stop
        // even when this side no longer reads.
        const timeval wait = {0, 20000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
        const std::string chatter(4096, 'c');
        while (!stop.load()) {
            // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE that would
            // kill the test process.
            if (send(fd, chatter.data(), chatter.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN &&
                errno != EWOULDBLOCK && errno != EINTR)
                break;
        }
    });
    CTestNetGate closed;
    std::string got;
    bool peerEnded = false;
    std::thread reader([&] {
        // Reads 150000 of the 200000 bytes and leaves the other 50000 until the gate opens, after
        // the owner has closed. The test thread looks at got and peerEnded only after joining this
        // thread.
        got = peer->Read(firstPart, 30);
        closed.Wait(30);
        peerEnded = peer->WaitForEnd(&got, 30);
    });
    // The owner closes the socket as soon as it hears of the end.
    const bool ended = connection.WaitFor(SOCKET_EVENT_DISCONNECTED);
    if (ended)
        SocketClose(socket);
    // Opened even when the event did not come, so the reader is released and can be joined.
    closed.Open();
    // The reader finishes before the talker is told to stop, so the peer keeps sending until the
    // end has been seen.
    reader.join();
    stop = true;
    talker.join();
    // Asserted only after both joins: returning earlier would destroy running std::thread objects,
    // which terminates the process.
    ASSERT_TRUE(ended);
    EXPECT_TRUE(peerEnded);
    EXPECT_FALSE(peer->WasReset());
    EXPECT_EQ(stream.size(), got.size());
    EXPECT_TRUE(got == stream);
}

TEST_F(SocketTest, ADrainGivesUpOnAPeerThatTakesNothing) {
    // A destructor removes the clock, so an assertion that returns early cannot leave it installed
    // for later tests.
    struct InstalledClock {
        InstalledClock() { TestClock().Install(); }
        ~InstalledClock() { TestClock().Remove(); }
    } clock;
    CTestLogCapture log;
    CTestNetListener listener;
    listener.SetReceiveBuffer(4096);
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr(), nullptr, 4096);
    ASSERT_NE(nullptr, socket);
    std::unique_ptr<CTestNetPeer> peer = listener.Accept(); // and never reads
    ASSERT_TRUE(peer);
    const std::string stream = Pattern(1 << 20);
    ASSERT_TRUE(SocketSendNotify(socket, stream.data(), (unsigned)stream.size(), &s_sendParams[0]));
    SocketDisconnect(socket, true);

    // Time passes; the wait ends once the peer has taken nothing for long enough.
    ASSERT_TRUE(TestWaitUntil([&connection] {
        // Each look at the condition moves the clock on by a second, so the 10000 ms limit passes
        // in about ten looks instead of ten real seconds.
        TestClock().AdvanceMs(1000);
        return connection.Count(SOCKET_EVENT_DISCONNECTED) > 0;
    }));
    // SENT comes although the peer did not get the whole stream, so it means the send is finished
    // with, not that the data was delivered.
    EXPECT_EQ((std::vector<unsigned>{SOCKET_EVENT_CONNECTED, SOCKET_EVENT_SENT, SOCKET_EVENT_DISCONNECTED}),
              Kinds(connection));
    EXPECT_EQ(1u, log.CountLines("the peer took nothing for 10000 ms;"));
    SocketClose(socket);
    std::string got;
    EXPECT_TRUE(peer->WaitForEnd(&got));
    // Strictly shorter, and a prefix of the stream: the end cuts it off but leaves no gap.
    EXPECT_LT(got.size(), stream.size());
    EXPECT_TRUE(got == stream.substr(0, got.size()));
}

TEST_F(SocketTest, FailedSendsAreReported) {
    CTestNetListener listener;

    // A send that fails at once answers false; the connection ends, once.
    Connection direct;
    CExeSocket* socket = Connect(&direct, listener.Addr());
    ASSERT_NE(nullptr, socket);
    // Installed after the connect, so the failure hits the send below on a connection that is
    // already up.
    IExeSocketSetSendProc(FailingSend::FailAtOnce);
    EXPECT_FALSE(SocketSend(socket, "lost", 4));
    ASSERT_TRUE(direct.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_FALSE(SocketSend(socket, "more", 4));
    SocketClose(socket);

    // A queued send that fails later ends the connection the same way.
    Connection queued;
    FailingSend::calls = 0;
    IExeSocketSetSendProc(FailingSend::Send);
    socket = Connect(&queued, listener.Addr());
    ASSERT_NE(nullptr, socket);
    // The first call to the replacement reports EAGAIN, so the send is accepted and answers true;
    // EIO comes when the queue is tried again.
    EXPECT_TRUE(SocketSendNotify(socket, "queued", 6, &s_sendParams[0]));
    ASSERT_TRUE(queued.WaitFor(SOCKET_EVENT_DISCONNECTED));
    EXPECT_FALSE(SocketSend(socket, "more", 4));
    SocketClose(socket);
    ExeTeardown();
    EXPECT_EQ(1u, direct.Count(SOCKET_EVENT_DISCONNECTED));
    // The notice of the accepted send still came, before the end.
    EXPECT_EQ((std::vector<unsigned>{SOCKET_EVENT_CONNECTED, SOCKET_EVENT_SENT, SOCKET_EVENT_DISCONNECTED}),
              Kinds(queued));
}

TEST_F(SocketTest, RefusingTheConnectEndsItAtOnce) {
    CTestNetListener listener;
    Connection connection;
    connection.refuse = true;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    // Not null even though the connect is refused, because Notify stores the socket before it
    // answers false.
    ASSERT_NE(nullptr, socket);
    ASSERT_TRUE(connection.WaitFor(SOCKET_EVENT_DISCONNECTED));
    std::unique_ptr<CTestNetPeer> peer = listener.Accept();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(peer->WaitForEnd());
    SocketClose(socket);
    // Just CONNECTED and DISCONNECTED.
    EXPECT_EQ(2u, connection.Events().size());
}

TEST_F(SocketTest, CancelFailsPendingConnectsOnly) {
    // A listener whose accept queue is full drops further connection
    // requests: their connects stay pending.
    CTestNetListener full(CTestNetListener::TEST_NET_STALL);
    ASSERT_TRUE(full.FillQueue());
    const NetAddr addr = full.Addr();

    CTestNetListener listener;
    Connection connected;
    CExeSocket* const socket = Connect(&connected, listener.Addr());
    ASSERT_NE(nullptr, socket);

    Connection pending, untouched;
    // Called directly, as the Connect helper would wait for an outcome that is not coming.
    SocketConnect(&pending.socketId, &addr, Notify, &pending, nullptr, 0, 0, 0);
    uint32_t untouchedId = 0;
    // Behaves like Notify but has another address, and the cancel below selects connects by their
    // procedure.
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
    // CONNECTED and SENT: the cancel added no event to the established connection and did not stop
    // it from sending.
    ASSERT_EQ(2u, connected.Events().size());

    // The other procedure's connect is still pending until cancelled by id.
    EXPECT_EQ(0u, untouched.Events().size());
    SocketConnectCancel(Other::Proc, untouchedId);
    ASSERT_TRUE(untouched.WaitFor(SOCKET_EVENT_FAILED));
    Close(&connected);
}

TEST_F(SocketTest, ClosingALiveConnectionIsFatal) {
    CTestNetListener listener;
    Connection connection;
    CExeSocket* const socket = Connect(&connection, listener.Addr());
    ASSERT_NE(nullptr, socket);
    // The statement runs in a child process, so the connection here stays live and still has to be
    // closed properly below.
    EXPECT_DEATH(SocketClose(socket), "Assertion: IsDisconnected\\(\\) \\|\\| !IsConnected\\(\\)");
    Close(&connection);
}

TEST_F(SocketTest, NotifyProceduresMayConnectAndCloseFromTheSocketThread) {
    CTestNetListener refused(CTestNetListener::TEST_NET_REFUSE);
    CTestNetListener listener;
    Chain::good = listener.Addr();
    // Static state keeps its value when the test is repeated in one process, so it is reset before
    // the connect.
    Chain::closed = 0;
    uint32_t id;
    const NetAddr bad = refused.Addr();
    // The refused connect leads to FAILED, which connects to the good address; CONNECTED then
    // disconnects and DISCONNECTED closes, leaving the counter at 1.
    SocketConnect(&id, &bad, Chain::Proc, nullptr, nullptr, 0, 0, 0);
    ASSERT_TRUE(TestWaitUntil([] { return Chain::closed.load() == 1; }));
    // The counter rises inside the notify procedure, so the socket thread may not have finished
    // with the sockets yet; hence a second wait.
    ASSERT_TRUE(TestWaitUntil([] { return IExeSocketRegisteredCount() == 0; }));
}
