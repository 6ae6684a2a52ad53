// The message connection over a real socket, against the fake server kit
// on the loopback.
#include <gtest/gtest.h>

#include "net/msg/msgconn.h"
#include "net/msg/msgsocket.h"
#include "net/msg/tests/msgtesttables.h"

#include "base/os/exe/exeapi.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgnet.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The server's side of the test channel's string message.
const MsgField kServerString[] = {TEST_MSG_STRING, MsgFieldWstr(8), MSG_FIELD_U32};

// The initializer of a function-local static runs once, so the channel is registered on the first
// call and every later call returns the same pointer. The address of s_key, not its value, sets
// this registration apart under the shared protocol number. The tables are static too, so they
// outlive the call.
const MsgChannel* IServerChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        static const MsgSendEntry kSend[] = {{kServerString, 3}};
        static const MsgRecvEntry kRecv[] = {{kServerString, 3, TestMsgNetDispatch}};
        MsgChannelRegister(TEST_MSG_PROTOCOL, &s_key, kSend, 1, kRecv, 1);
        return MsgChannelFind(TEST_MSG_PROTOCOL, &s_key);
    }();
    return s_channel;
}

// Clearing the whole record first gives the units of s after the text, and any padding, a fixed
// value, since callers send all sizeof(record) bytes. The copy of 7 units is the six letters of
// "merlin" and the terminator.
TestMsgString IString(uint32_t value) {
    TestMsgString record;
    memset(&record, 0, sizeof(record));
    record.id = TEST_MSG_STRING;
    memcpy(record.s, u"merlin", 7 * sizeof(char16_t));
    record.v = value;
    return record;
}

// A client connection over a socket to the kit's server, both pumped here.
struct CClient {
    // Nothing else runs the server, so the wait must pump it while the socket connects. The
    // connection is created only after that, over the socket's transport.
    explicit CClient(CTestMsgNetServer& server) : server(server) {
        socket = MsgSocketConnect(server.Addr());
        EXPECT_TRUE(TestWaitUntil([&] {
            server.Pump();
            return MsgSocketUpdate(socket) != MSG_SOCKET_STATE_CONNECTING;
        }));
        conn = MsgConnCreate(TestMsgGetChannel(), MsgSocketGetTransport(socket), &seen);
    }
    // The connection goes before the socket, because it was created over that socket's transport.
    ~CClient() {
        MsgConnDestroy(conn);
        MsgSocketDestroy(socket);
    }
    // One step of both sides on the calling thread. The result is that of MsgConnUpdate; the fault
    // test takes false to mean that the connection has closed.
    bool Pump() {
        server.Pump();
        MsgConnFlush(conn);
        return MsgConnUpdate(conn);
    }
    CTestMsgNetServer& server;
    MsgSocket* socket = nullptr;
    MsgConn* conn = nullptr;
    TestMsgRecorder seen;
};

class MsgNetTest : public testing::Test {
protected:
    // Runs before m_record is destroyed, so the record scope still stands during ExeTeardown.
    void TearDown() override { ExeTeardown(); }
    CTestMsgServerRecordScope m_record;
};

TEST_F(MsgNetTest, MessagesCrossTheLoopbackWhateverTheServerSplits) {
    const std::vector<uint32_t> kSplits[] = {{}, {1}, {3, 7}, {1460}};
    for (const std::vector<uint32_t>& split : kSplits) {
        SCOPED_TRACE(testing::PrintToString(split));
        CTestMsgNetServer server(IServerChannel());
        std::vector<uint32_t> serverSeen;
        // Set before the client exists, because the client's constructor already pumps the server
        // and may have it accept.
        server.onAccept = [&](CTestMsgNetConn& conn) {
            conn.SetSendSizes(split);
            conn.onMessage = [&](CTestMsgNetConn& c, const void* record) {
                const TestMsgString* const message = static_cast<const TestMsgString*>(record);
                serverSeen.push_back(message->v);
                // Every message is answered with the next number.
                const TestMsgString answer = IString(message->v + 1000);
                c.Send(sizeof(answer), &answer);
            };
        };
        CClient client(server);
        // All fifty are handed over before the first Pump, so no message waits for the answer to
        // the one before.
        for (uint32_t i = 0; i < 50; ++i) {
            const TestMsgString record = IString(i);
            MsgConnSend(client.conn, sizeof(record), &record);
        }
        ASSERT_TRUE(TestWaitUntil([&] {
            client.Pump();
            return client.seen.records.size() == 50;
        }));
        // An exact count also rules out duplicates, and the assertion keeps the indexing below in
        // range.
        ASSERT_EQ(50u, serverSeen.size());
        for (uint32_t i = 0; i < 50; ++i) {
            EXPECT_EQ(i, serverSeen[i]);
            TestMsgString got;
            // The size is checked before the copy so that memcpy cannot read past the stored
            // bytes. Message 7, for example, must come back as 1007.
            ASSERT_EQ(sizeof(got), client.seen.records[i].size());
            memcpy(&got, client.seen.records[i].data(), sizeof(got));
            EXPECT_EQ(i + 1000, got.v);
        }
        EXPECT_EQ(MSG_CONN_STATE_OPEN, MsgConnGetState(client.conn));
    }
}

// A held server answers nothing until released; a damaged byte or a reset
// closes the client's connection with a log line.
TEST_F(MsgNetTest, HeldDamagedAndResetServersAreSeenAsSuch) {
    enum Fault { HOLD, CORRUPT, RESET };
    struct Case {
        Fault fault;
        const char* logLine;
    };
    static const Case kCases[] = {
        {HOLD, nullptr},
        {CORRUPT, "MsgConn: the client's keys do not match"},
        {RESET, "MsgConn: the client's peer closed the connection"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        CTestLogCapture log;
        CTestMsgNetServer server(IServerChannel());
        // Faults are set at accept time, before the server reads from the connection; the HOLD
        // case relies on this when it expects BytesRead to be 0.
        server.onAccept = [&](CTestMsgNetConn& conn) {
            conn.onMessage = [](CTestMsgNetConn& conn, const void* record) {
                conn.Send(sizeof(TestMsgString), record);
            };
            if (c.fault == HOLD)
                conn.Hold(true);
            if (c.fault == CORRUPT)
                conn.CorruptAt(0, 0x40); // the server's confirmation
        };
        CClient client(server);
        const TestMsgString record = IString(7);
        MsgConnSend(client.conn, sizeof(record), &record);
        if (c.fault == RESET) {
            // Conn(0) can be used only once the server has counted the connection.
            ASSERT_TRUE(TestWaitUntil([&] { return client.Pump() && server.Count() == 1; }));
            server.Conn(0).Reset();
        }
        if (c.fault == HOLD) {
            ASSERT_TRUE(TestWaitUntil([&] { return client.Pump() && server.Count() == 1; }));
            // Extra rounds give an answer the chance to show up if the hold did not work. The zero
            // byte count then shows that the server has not even read the message.
            for (int i = 0; i < 20; ++i)
                client.Pump();
            EXPECT_EQ(0u, client.seen.records.size());
            EXPECT_EQ(0u, server.Conn(0).BytesRead());
            // Nothing is sent again: the message from before the hold must still be answered.
            server.Conn(0).Hold(false);
            EXPECT_TRUE(TestWaitUntil([&] { return client.Pump() && client.seen.records.size() == 1; }));
            continue;
        }
        EXPECT_TRUE(TestWaitUntil([&] { return !client.Pump(); }));
        EXPECT_EQ(0u, client.seen.records.size());
        EXPECT_EQ(1u, log.CountLines(c.logLine)) << log.Text();
    }
}

} // namespace
