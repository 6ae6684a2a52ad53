/*
 * Drives a message socket against test servers and listeners, from the connect through the
 * transfer to the different ways a connection can end. A test connects, polls with Settle until
 * the connect has an outcome, moves bytes through the socket's transport, then checks state, error
 * and buffered count. Gates and the server's Served count order the two sides, so no step depends
 * on a fixed sleep. Sockets are destroyed while their server or listener is still in scope, and
 * the fixture then checks that no thread is left running.
 */
#include <gtest/gtest.h>

#include "net/msg/msgsocket.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testclock.h"
#include "tests/support/testlog.h"
#include "tests/support/testnet.h"
#include "tests/support/testsupport.h"

#include <string>

namespace {

// A stream whose every offset is easy to tell from its neighbours'.
std::string Pattern(size_t bytes) {
    std::string stream(bytes, 0);
    // A step of 7 alone repeats every 256 bytes; the second term adds one per 4,096 bytes, so
    // shifted blocks differ too. Offset 0 holds 0, while offset 4096 gives 28672 + 1, whose low
    // byte is 1.
    for (size_t index = 0; index < stream.size(); ++index)
        stream[index] = (char)(index * 7 + index / 4096);
    return stream;
}

// Reads everything the transport holds onto *got.
void Drain(IMsgTransport* transport, std::string* got) {
    uint8_t buffer[3000];
    // A read of 0 ends the loop, and an open connection with nothing buffered gives that as well.
    // Callers therefore wait until the bytes they expect have arrived.
    while (const uint32_t bytes = transport->Read(buffer, sizeof(buffer)))
        got->append((const char*)buffer, bytes);
}

class MsgSocketTest : public testing::Test {
protected:
    void TearDown() override {
        ExeTeardown();
        // Read after ExeTeardown has returned, so a thread that outlives a test fails that test.
        EXPECT_EQ(0, ExeGetPerfCounter(EXE_PERF_THREADS_RUNNING));
    }
    // Waits until the connect has an outcome; the state then.
    static MsgSocketState Settle(MsgSocket* ms) {
        // The predicate itself calls MsgSocketUpdate on each poll. EXPECT_ is used because ASSERT_
        // cannot return from a function with a result; after a timeout the state is still
        // CONNECTING and the caller's own check stops the test.
        EXPECT_TRUE(TestWaitUntil([ms] { return MsgSocketUpdate(ms) != MSG_SOCKET_STATE_CONNECTING; }));
        return MsgSocketGetState(ms);
    }
};

TEST_F(MsgSocketTest, BytesGoBothWaysAndTheEndComesAfterTheLastByte) {
    const std::string down = Pattern(300000);
    CTestNetGate readAll;
    CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
        // Waiting for the greeting proves the upward direction before anything is sent down. A
        // failed ASSERT_ in here leaves only the lambda, not the test.
        ASSERT_EQ("hello", peer.Read(5));
        ASSERT_TRUE(peer.Send(down));
        peer.Close();
    });
    MsgSocket* const ms = MsgSocketConnect(server.Addr());
    ASSERT_EQ(MSG_SOCKET_STATE_CONNECTED, Settle(ms));
    EXPECT_EQ(MSG_SOCKET_ERROR_NONE, MsgSocketGetError(ms));
    IMsgTransport* const transport = MsgSocketGetTransport(ms);
    ASSERT_TRUE(transport->Write((const uint8_t*)"hello", 5));

    // The peer's close is seen only once every byte before it was read.
    ASSERT_TRUE(TestWaitUntil([&] { return server.Served() == 1; }));
    // With all 300,000 bytes buffered and none read, the peer has already finished, yet the checks
    // below must still find the connection open.
    ASSERT_TRUE(TestWaitUntil([&] { return MsgSocketGetBuffered(ms) == down.size(); }));
    EXPECT_FALSE(transport->IsClosed());
    EXPECT_EQ(MSG_SOCKET_STATE_CONNECTED, MsgSocketUpdate(ms));
    std::string got;
    Drain(transport, &got);
    EXPECT_EQ(down.size(), got.size());
    EXPECT_TRUE(down == got);
    // Waited for rather than checked once, as the end of the stream may reach the socket later
    // than its last byte.
    ASSERT_TRUE(TestWaitUntil([&] { return transport->IsClosed(); }));
    EXPECT_EQ(MSG_SOCKET_STATE_CLOSED, MsgSocketUpdate(ms));
    EXPECT_EQ(MSG_SOCKET_ERROR_PEER_CLOSED, MsgSocketGetError(ms));
    EXPECT_FALSE(transport->Write((const uint8_t*)"late", 4));
    MsgSocketDestroy(ms);
}

TEST_F(MsgSocketTest, AConnectThatFailsOrTakesTooLongIsClosedWithItsReason) {
    // A null logLine means that the case checks no log output.
    struct Case {
        CTestNetListener::Mode mode;
        MsgSocketError error;
        const char* logLine;
    };
    static const Case kCases[] = {
        {CTestNetListener::TEST_NET_REFUSE, MSG_SOCKET_ERROR_CONNECT_FAILED, nullptr},
        {CTestNetListener::TEST_NET_STALL, MSG_SOCKET_ERROR_CONNECT_TIMEOUT, "no connection within 5000 ms"},
    };
    TestClock().Install();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.error);
        CTestLogCapture log;
        CTestNetListener listener(c.mode);
        if (c.mode == CTestNetListener::TEST_NET_STALL) {
            ASSERT_TRUE(listener.FillQueue());
        }
        MsgSocket* const ms = MsgSocketConnect(listener.Addr(), 5000);
        if (c.mode == CTestNetListener::TEST_NET_STALL) {
            // Nothing gives up before its time.
            TestClock().AdvanceMs(4999);
            // At 4,999 ms of the 5,000 allowed the connect must still be pending; the next
            // millisecond completes the limit and lets Settle see the close.
            EXPECT_EQ(MSG_SOCKET_STATE_CONNECTING, MsgSocketUpdate(ms));
            TestClock().AdvanceMs(1);
        }
        EXPECT_EQ(MSG_SOCKET_STATE_CLOSED, Settle(ms));
        EXPECT_EQ(c.error, MsgSocketGetError(ms));
        EXPECT_TRUE(MsgSocketGetTransport(ms)->IsClosed());
        EXPECT_FALSE(MsgSocketGetTransport(ms)->Write((const uint8_t*)"x", 1));
        if (c.logLine) {
            EXPECT_EQ(1u, log.CountLines(c.logLine));
        }
        MsgSocketDestroy(ms);
    }
    TestClock().Remove();
}

TEST_F(MsgSocketTest, DestroyingEndsTheConnectionInAnyState) {
    // Connected with unread bytes: the server sees the end of the stream.
    {
        // Declared before the server, whose lambda holds it by reference: locals are destroyed in
        // reverse order, so the gate outlives the server. The other tests order their gates and
        // buffers the same way.
        CTestNetGate sent;
        CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
            ASSERT_TRUE(peer.Send("unread"));
            sent.Open();
            EXPECT_TRUE(peer.WaitForEnd());
        });
        MsgSocket* const ms = MsgSocketConnect(server.Addr());
        ASSERT_EQ(MSG_SOCKET_STATE_CONNECTED, Settle(ms));
        ASSERT_TRUE(sent.Wait());
        // Six is the length of "unread"; waiting for it makes sure the socket is destroyed with
        // bytes still in its buffer.
        ASSERT_TRUE(TestWaitUntil([&] { return MsgSocketGetBuffered(ms) == 6; }));
        MsgSocketDestroy(ms);
        ASSERT_TRUE(TestWaitUntil([&] { return server.Served() == 1; }));
    }
    // Still connecting: the socket layer's last event finds nobody waiting.
    {
        CTestNetListener listener(CTestNetListener::TEST_NET_STALL);
        ASSERT_TRUE(listener.FillQueue());
        // No Settle in between, so the destroy meets a connect that the full queue keeps pending.
        MsgSocketDestroy(MsgSocketConnect(listener.Addr()));
    }
}

TEST_F(MsgSocketTest, ClosingHereSendsWhatWasWrittenAndReadsNoMore) {
    const std::string up = Pattern(200000);
    CTestNetGate closed;
    std::string got;
    CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
        // The server reads nothing until the socket has been closed, so bytes not yet taken by the
        // peer must survive the close.
        ASSERT_TRUE(closed.Wait());
        EXPECT_TRUE(peer.WaitForEnd(&got));
        EXPECT_FALSE(peer.WasReset());
    });
    MsgSocket* const ms = MsgSocketConnect(server.Addr());
    ASSERT_EQ(MSG_SOCKET_STATE_CONNECTED, Settle(ms));
    ASSERT_TRUE(MsgSocketGetTransport(ms)->Write((const uint8_t*)up.data(), (uint32_t)up.size()));
    MsgSocketClose(ms);
    closed.Open();
    // MsgSocketGetState is asked without an update first: a local close shows at once.
    EXPECT_EQ(MSG_SOCKET_STATE_CLOSED, MsgSocketGetState(ms));
    EXPECT_EQ(MSG_SOCKET_ERROR_CLOSED_HERE, MsgSocketGetError(ms));
    EXPECT_FALSE(MsgSocketGetTransport(ms)->Write((const uint8_t*)"x", 1));
    // The server's lambda fills got, so it may be compared only after the connection has been
    // served.
    ASSERT_TRUE(TestWaitUntil([&] { return server.Served() == 1; }));
    EXPECT_EQ(up.size(), got.size());
    EXPECT_TRUE(up == got);
    EXPECT_EQ(0u, MsgSocketGetBuffered(ms));
    MsgSocketDestroy(ms);
}

TEST_F(MsgSocketTest, APeerResetEndsTheConnection) {
    CTestNetGate reset;
    CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
        ASSERT_EQ("x", peer.Read(1));
        peer.Reset();
        reset.Open();
    });
    MsgSocket* const ms = MsgSocketConnect(server.Addr());
    ASSERT_EQ(MSG_SOCKET_STATE_CONNECTED, Settle(ms));
    IMsgTransport* const transport = MsgSocketGetTransport(ms);
    ASSERT_TRUE(transport->Write((const uint8_t*)"x", 1));
    // Makes sure the reset was issued before the writes below begin.
    ASSERT_TRUE(reset.Wait());
    // Writes into a reset connection fail at once or once the socket layer saw it.
    ASSERT_TRUE(TestWaitUntil([&] {
        transport->Write((const uint8_t*)"y", 1);
        return MsgSocketUpdate(ms) == MSG_SOCKET_STATE_CLOSED;
    }));
    // Which side notices first is a matter of timing: a write may fail, or the reset may be
    // reported, and both are right.
    const MsgSocketError error = MsgSocketGetError(ms);
    EXPECT_TRUE(error == MSG_SOCKET_ERROR_RESET || error == MSG_SOCKET_ERROR_WRITE_FAILED) << error;
    MsgSocketDestroy(ms);
}

} // namespace

namespace {

// A peer that sends more than the buffer may hold while the owner reads
// nothing ends the connection rather than growing the buffer without bound;
// what was buffered can still be read, then the end shows.
TEST_F(MsgSocketTest, AnOwnerThatFallsBehindEndsTheConnection) {
    CTestLogCapture log;
    // One MiB above the limit, so the limit is passed even if nothing is read.
    const std::string flood = Pattern(MSG_SOCKET_BUFFER_LIMIT + (1u << 20));
    CTestNetServer server([&](CTestNetPeer& peer, unsigned) {
        // The result is ignored on purpose, since the socket may end the connection in the middle
        // of this send.
        peer.Send(flood, 30);
        peer.WaitForEnd();
    });
    MsgSocket* const ms = MsgSocketConnect(server.Addr());
    ASSERT_EQ(MSG_SOCKET_STATE_CONNECTED, Settle(ms));
    ASSERT_TRUE(TestWaitUntil([&] { return log.CountLines("more than") > 0; }, 30));
    EXPECT_LE(MsgSocketGetBuffered(ms), MSG_SOCKET_BUFFER_LIMIT);
    EXPECT_EQ(MSG_SOCKET_STATE_CONNECTED, MsgSocketGetState(ms)) << "buffered bytes first";
    std::string got;
    Drain(MsgSocketGetTransport(ms), &got);
    // How much was buffered at the overrun is not fixed, so the bytes read need only be an
    // unbroken prefix of the flood.
    EXPECT_TRUE(flood.compare(0, got.size(), got) == 0);
    EXPECT_EQ(MSG_SOCKET_STATE_CLOSED, MsgSocketUpdate(ms));
    EXPECT_EQ(MSG_SOCKET_ERROR_OVERRUN, MsgSocketGetError(ms));
    MsgSocketDestroy(ms);
}

} // namespace
