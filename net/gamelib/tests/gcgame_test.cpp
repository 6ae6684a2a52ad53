// The game-server connection against the fake game server on the loopback.
#include <gtest/gtest.h>

#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "net/gamelib/gcint.h"
#include "net/gamelib/gcseam.h"
#include "net/msg/msglink.h"
#include "net/msg/msgperf.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/product.h"
#include "tests/support/testclock.h"
#include "tests/support/testgameserver.h"
#include "tests/support/testlog.h"
#include "tests/support/testmsgserver.h"
#include "tests/support/testsupport.h"

#include <cstring>
#include <vector>

namespace {

struct Notice {
    uint32_t netEvent;
    uint32_t kind;
    uint32_t value;
    std::vector<uint8_t> data;
    uint32_t Word(size_t index) const { return ByteLoadLe32(data.data() + index * 4); }
};

void INoticeProc(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data, uint32_t bytes,
                 void* param) {
    const uint8_t* const first = static_cast<const uint8_t*>(data);
    static_cast<std::vector<Notice>*>(param)->push_back({netEvent, kind, value, {first, first + bytes}});
}

const uint8_t kLoginIds[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const uint8_t kCharacterId[16] = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
                                  0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF};

class GcGameTest : public testing::Test {
protected:
    void SetUp() override { GcSetNoticeProc(INoticeProc, &m_notices); }
    void TearDown() override {
        IGcGameShutdown();
        IGcDeliverNotices();
        GcSetNoticeProc(nullptr, nullptr);
        TestGamePushesSeen().clear();
        TestGamePushHook() = nullptr;
        ExeTeardown();
    }

    // Steps the client and the server until the condition holds.
    bool Run(CTestGameServer& server, const std::function<bool()>& condition) {
        return TestWaitUntil([&] {
            GcUpdate();
            server.Pump();
            return condition();
        });
    }
    size_t Count(uint32_t netEvent) const {
        size_t count = 0;
        for (const Notice& notice : m_notices)
            count += notice.netEvent == netEvent;
        return count;
    }
    const Notice& Last(uint32_t netEvent) const {
        for (size_t i = m_notices.size(); i-- > 0;)
            if (m_notices[i].netEvent == netEvent)
                return m_notices[i];
        static const Notice s_none = {};
        return s_none;
    }
    // Connects to the server and waits for net event 30.
    uint32_t Connect(CTestGameServer& server, uint32_t gameId = 7, uint32_t mapId = 42) {
        const size_t before = Count(GC_NET_EVENT_GAME_CONNECT);
        const NetAddr addr = server.Addr();
        GcGameConnect(gameId, mapId, &addr, 0xA1B2C3D4, 99, 1);
        EXPECT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CONNECT) > before; }));
        return Last(GC_NET_EVENT_GAME_CONNECT).Word(0);
    }

    CTestMsgServerRecordScope m_record;
    std::vector<Notice> m_notices;
};

TEST_F(GcGameTest, TheConnectRecordIsExactAndNotice30ReportsTheServer) {
    CTestGameServer server;
    IGcSetLoginIds(kLoginIds);
    IGcSetNextCharacterId(kCharacterId);
    EXPECT_EQ(nullptr, GcGetGameConn());
    ASSERT_EQ(GC_RESULT_OK, Connect(server));
    ASSERT_NE(nullptr, GcGetGameConn());

    ASSERT_EQ(1u, server.records.size());
    const std::vector<uint8_t>& record = server.records[0];
    ASSERT_EQ(64u, record.size());
    struct Field {
        uint32_t offset;
        uint32_t value;
    };
    const Field kWords[] = {{0, 0xc0500}, {4, ProductGetBuild()}, {8, 1},   {12, 7},
                            {16, 42},     {20, 0xA1B2C3D4},       {56, 99}, {60, 1}};
    for (const Field& field : kWords)
        EXPECT_EQ(field.value, ByteLoadLe32(record.data() + field.offset)) << "offset " << field.offset;
    EXPECT_EQ(0, memcmp(record.data() + 24, kLoginIds, 16));
    EXPECT_EQ(0, memcmp(record.data() + 40, kCharacterId, 16));

    const Notice& notice = Last(GC_NET_EVENT_GAME_CONNECT);
    EXPECT_EQ(GC_KIND_GAME_CONNECT, notice.kind);
    ASSERT_EQ(sizeof(GcGameConnectResult), notice.data.size());
    EXPECT_EQ(7u, notice.Word(1));
    EXPECT_EQ(42u, notice.Word(2));
    const NetAddr addr = server.Addr();
    EXPECT_EQ(0, memcmp(notice.data.data() + 12, &addr, sizeof(addr)));
    EXPECT_EQ(1u, Count(GC_NET_EVENT_GAME_CONNECT));
    EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CLOSED));

    // Messages go both ways on the open connection.
    TestGameSendSeq(GcGetGameConn(), 5);
    ASSERT_TRUE(Run(server, [&] { return server.seqs[0].size() == 1; }));
    server.Push(0, 6);
    ASSERT_TRUE(Run(server, [&] { return TestGamePushesSeen().size() == 1; }));
    EXPECT_EQ(6u, TestGamePushesSeen()[0]);
}

// Every way an attempt can end short of a connection: one notice 30 each,
// with its result, and no connection left.
TEST_F(GcGameTest, AFailedAttemptEndsWithItsResult) {
    enum Fault { REFUSED, SERVER_REFUSES, OTHER_VERSION, CLOSES, SILENT, CANCELLED };
    struct Case {
        Fault fault;
        uint32_t result;
    };
    static const Case kCases[] = {
        {REFUSED, GC_RESULT_NO_SERVER},   {SERVER_REFUSES, 5},           {OTHER_VERSION, GC_RESULT_PROTOCOL},
        {CLOSES, GC_RESULT_DISCONNECTED}, {SILENT, GC_RESULT_NO_SERVER}, {CANCELLED, GC_RESULT_CANCELLED},
    };
    TestClock().Install();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        m_notices.clear();
        CTestGameServer server;
        CTestNetListener refusing(CTestNetListener::TEST_NET_REFUSE);
        server.answerResult = c.fault == SERVER_REFUSES ? 5 : 0;
        server.answerVersion = c.fault == OTHER_VERSION ? 0xc0600 : GC_GAME_CONNECT_VERSION;
        server.answer = c.fault != SILENT && c.fault != CLOSES && c.fault != CANCELLED;
        const NetAddr addr = c.fault == REFUSED ? refusing.Addr() : server.Addr();
        GcGameConnect(3, 4, &addr, 1, 0, 0);
        if (c.fault == CLOSES || c.fault == SILENT || c.fault == CANCELLED) {
            ASSERT_TRUE(Run(server, [&] { return server.records.size() == 1; }));
            if (c.fault == CLOSES)
                server.Net().Conn(0).Close();
            if (c.fault == SILENT) {
                GcUpdate();
                EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CONNECT));
                TestClock().AdvanceMs(GC_GAME_CONNECT_TIMEOUT_MS);
            }
            if (c.fault == CANCELLED) {
                GcCancelTransactions(GC_KIND_MAP_SERVER); // another kind: no effect
                GcUpdate();
                EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CONNECT));
                GcCancelTransactions(GC_KIND_GAME_CONNECT);
            }
        }
        ASSERT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CONNECT) > 0; }));
        for (int i = 0; i < 5; ++i)
            GcUpdate();
        EXPECT_EQ(1u, Count(GC_NET_EVENT_GAME_CONNECT));
        EXPECT_EQ(c.result, Last(GC_NET_EVENT_GAME_CONNECT).Word(0));
        EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CLOSED));
        EXPECT_EQ(nullptr, GcGetGameConn());
        IGcGameShutdown();
    }
    TestClock().Remove();
}

// An open connection that ends gives notice 31 with the reason, once: the
// server's orderly close is told from a connection that was reset.
TEST_F(GcGameTest, AnOpenConnectionThatEndsGivesNotice31) {
    enum Fault { CLOSED, RESET, DAMAGED, REPLACED };
    struct Case {
        Fault fault;
        uint32_t reason;
    };
    static const Case kCases[] = {{CLOSED, GC_GAME_CLOSED_PEER},
                                  {RESET, GC_GAME_CLOSED_LOST},
                                  {DAMAGED, GC_GAME_CLOSED_DAMAGED},
                                  {REPLACED, GC_GAME_CLOSED_REPLACED}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.fault);
        m_notices.clear();
        CTestGameServer server;
        ASSERT_EQ(GC_RESULT_OK, Connect(server));
        if (c.fault == CLOSED)
            server.Net().Conn(0).Close();
        if (c.fault == RESET)
            server.Net().Conn(0).Reset();
        if (c.fault == DAMAGED) {
            // A message id nobody registered.
            const uint8_t junk[] = {0x34, 0x12, 0, 0};
            server.Net().Conn(0).SendRaw(junk, sizeof(junk));
        }
        if (c.fault == REPLACED) {
            const NetAddr addr = server.Addr();
            GcGameConnect(8, 9, &addr, 2, 0, 0);
        }
        ASSERT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CLOSED) > 0; }));
        EXPECT_EQ(c.reason, Last(GC_NET_EVENT_GAME_CLOSED).Word(0));
        EXPECT_EQ(GC_KIND_GAME_CONNECT, Last(GC_NET_EVENT_GAME_CLOSED).kind);
        if (c.fault != REPLACED) {
            EXPECT_EQ(nullptr, GcGetGameConn());
        } else {
            // The newer attempt goes on and connects.
            ASSERT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CONNECT) == 2; }));
            EXPECT_EQ(GC_RESULT_OK, Last(GC_NET_EVENT_GAME_CONNECT).Word(0));
            EXPECT_EQ(8u, Last(GC_NET_EVENT_GAME_CONNECT).Word(1));
        }
        EXPECT_EQ(1u, Count(GC_NET_EVENT_GAME_CLOSED));
        IGcGameShutdown();
    }
}

// The logout (and the program's quit) ends the game connection too, with the
// notice of what it ended, and leaves nothing to reconnect to.
TEST_F(GcGameTest, TheLogoutEndsTheGameConnectionWithItsNotice) {
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        m_notices.clear();
        CTestGameServer server;
        server.answer = open;
        IGcSetLoginIds(kLoginIds);
        if (open) {
            ASSERT_EQ(GC_RESULT_OK, Connect(server));
        } else {
            const NetAddr addr = server.Addr();
            GcGameConnect(7, 42, &addr, 1, 0, 0);
            ASSERT_TRUE(Run(server, [&] { return server.records.size() == 1; }));
        }
        GcLogout();
        IGcDeliverNotices();
        EXPECT_EQ(nullptr, GcGetGameConn());
        if (open) {
            EXPECT_EQ(1u, Count(GC_NET_EVENT_GAME_CLOSED));
            EXPECT_EQ(GC_GAME_CLOSED_LOGOUT, Last(GC_NET_EVENT_GAME_CLOSED).Word(0));
        } else {
            EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CLOSED));
            EXPECT_EQ(GC_RESULT_CANCELLED, Last(GC_NET_EVENT_GAME_CONNECT).Word(0));
        }
        const size_t notices = m_notices.size();
        // The server sees the connection end; no flush brings it back.
        ASSERT_TRUE(Run(server, [&] { return server.Net().Conn(0).IsClosed(); }));
        GcGameConnFlush();
        for (int i = 0; i < 5; ++i)
            Run(server, [] { return true; });
        EXPECT_EQ(1u, server.Net().Count());
        EXPECT_EQ(notices, m_notices.size());

        // The login's ids went with it.
        server.answer = true;
        ASSERT_EQ(GC_RESULT_OK, Connect(server));
        ASSERT_EQ(2u, server.records.size());
        const uint8_t zero[16] = {};
        EXPECT_EQ(0, memcmp(server.records[1].data() + 24, zero, 16));
        IGcGameShutdown();
    }
}

// A drop loses only what was in flight on the dropped connection; the flush
// reconnects with the same record; nothing arrives twice and everything sent
// on the new connection arrives in order.
TEST_F(GcGameTest, AReconnectAfterADropNeitherRepeatsNorLosesWhatItPromised) {
    CTestGameServer server;
    IGcSetLoginIds(kLoginIds);
    // Nothing to reconnect to before the first connect.
    GcGameConnFlush();
    GcUpdate();
    EXPECT_TRUE(m_notices.empty());
    ASSERT_EQ(GC_RESULT_OK, Connect(server));
    GcSetQueueFlushInterval(0);
    for (uint32_t seq = 0; seq < 100; ++seq)
        TestGameSendSeq(GcGetGameConn(), seq);
    GcGameConnFlush();
    ASSERT_TRUE(Run(server, [&] { return server.seqs[0].size() == 100; }));
    // Queued when the connection drops: they go with it (into the dead
    // socket at most), never onto the next connection.
    for (uint32_t seq = 100; seq < 110; ++seq)
        TestGameSendSeq(GcGetGameConn(), seq);
    server.Net().Conn(0).Reset();
    ASSERT_TRUE(TestWaitUntil([&] {
        server.Pump();
        GcUpdate();
        return Count(GC_NET_EVENT_GAME_CLOSED) == 1;
    }));
    EXPECT_EQ(nullptr, GcGetGameConn());

    // A second flush while the attempt runs starts no second one.
    GcGameConnFlush();
    GcGameConnFlush();
    ASSERT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CONNECT) == 2; }));
    EXPECT_EQ(2u, server.Net().Count());
    EXPECT_EQ(GC_RESULT_OK, Last(GC_NET_EVENT_GAME_CONNECT).Word(0));
    ASSERT_EQ(2u, server.records.size());
    EXPECT_EQ(server.records[0], server.records[1]);
    for (uint32_t seq = 200; seq < 300; ++seq)
        TestGameSendSeq(GcGetGameConn(), seq);
    ASSERT_TRUE(Run(server, [&] { return server.seqs[1].size() >= 100; }));
    for (int i = 0; i < 10; ++i)
        Run(server, [] { return true; });

    std::vector<uint32_t> first(100), second(100);
    for (uint32_t i = 0; i < 100; ++i) {
        first[i] = i;
        second[i] = 200 + i;
    }
    EXPECT_EQ(first, server.seqs[0]);
    EXPECT_EQ(second, server.seqs[1]);
}

// A message handler may replace or end the connection it is read from: the
// connection lives until its reading is over, and the rest goes on as if
// called from outside.
TEST_F(GcGameTest, AHandlerMayReplaceOrEndItsOwnConnection) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace);
        m_notices.clear();
        CTestGameServer server;
        ASSERT_EQ(GC_RESULT_OK, Connect(server));
        const NetAddr addr = server.Addr();
        TestGamePushHook() = [&](uint32_t seq) {
            if (seq != 1)
                return;
            if (replace)
                GcGameConnect(8, 9, &addr, 2, 0, 0);
            else
                IGcGameShutdown();
        };
        // Two pushes in one write: the second may be read after the first's handler.
        server.Push(0, 1);
        server.Push(0, 2);
        ASSERT_TRUE(Run(server, [&] { return TestGamePushesSeen().size() >= 1; }));
        TestGamePushHook() = nullptr;
        if (replace) {
            ASSERT_TRUE(Run(server, [&] { return Count(GC_NET_EVENT_GAME_CONNECT) == 2; }));
            EXPECT_EQ(GC_GAME_CLOSED_REPLACED, Last(GC_NET_EVENT_GAME_CLOSED).Word(0));
            EXPECT_EQ(GC_RESULT_OK, Last(GC_NET_EVENT_GAME_CONNECT).Word(0));
            EXPECT_NE(nullptr, GcGetGameConn());
        } else {
            for (int i = 0; i < 5; ++i)
                GcUpdate();
            EXPECT_EQ(nullptr, GcGetGameConn());
            EXPECT_EQ(0u, Count(GC_NET_EVENT_GAME_CLOSED));
        }
        IGcGameShutdown();
        TestGamePushesSeen().clear();
    }
}

TEST_F(GcGameTest, TheQueueGoesOutAtTheFlushInterval) {
    TestClock().Install();
    CTestGameServer server;
    ASSERT_EQ(GC_RESULT_OK, Connect(server));
    GcSetQueueFlushInterval(100);
    TestClock().AdvanceMs(100);
    GcUpdate(); // flushes: the interval has passed
    TestGameSendSeq(GcGetGameConn(), 1);
    TestClock().AdvanceMs(50);
    for (int i = 0; i < 20; ++i) {
        GcUpdate();
        server.Pump();
    }
    EXPECT_TRUE(server.seqs[0].empty()) << "not yet due";
    // Setting the interval flushes when due.
    TestClock().AdvanceMs(50);
    GcSetQueueFlushInterval(100);
    ASSERT_TRUE(TestWaitUntil([&] {
        server.Pump();
        return server.seqs[0].size() == 1;
    }));
    TestClock().Remove();
}

TEST_F(GcGameTest, PingStatsAverageTheLastTenNonZeroPings) {
    TestClock().Install();
    CTestGameServer server;
    GcSetQueueFlushInterval(0);
    uint32_t latest = 1, average = 1;
    GcGetPingStats(&latest, &average);
    EXPECT_EQ(0u, latest);
    EXPECT_EQ(0u, average);
    ASSERT_EQ(GC_RESULT_OK, Connect(server));
    // The opening ping comes back within the same millisecond: latest 0, no average.
    ASSERT_TRUE(Run(server, [&] { return server.pings == 1; }));
    server.Push(0, 1); // behind the pong
    ASSERT_TRUE(Run(server, [&] { return TestGamePushesSeen().size() == 1; }));
    GcGetPingStats(&latest, &average);
    EXPECT_EQ(0u, latest);
    EXPECT_EQ(0u, average);
    // Twelve pings of 10, 20, ... 120 ms: the average is of the last ten.
    for (uint32_t i = 1; i <= 12; ++i) {
        server.Net().Conn(0).Hold(true);
        TestClock().AdvanceMs(GC_GAME_PING_INTERVAL_MS);
        GcUpdate(); // sends the ping
        TestClock().AdvanceMs(i * 10);
        server.Net().Conn(0).Hold(false);
        ASSERT_TRUE(Run(server, [&] {
            GcGetPingStats(&latest, &average);
            return server.pings == 1 + i && latest == i * 10;
        })) << i;
    }
    EXPECT_EQ(120u, latest);
    EXPECT_EQ((30u + 120u) / 2, average);
    TestClock().Remove();
}

// The rates count the connection's wire bytes: a sequence message and a push
// are six bytes each (the id and one word, enciphered as long as they are),
// and every record the link sends adds its length and MAC.
TEST_F(GcGameTest, TheConnectionsBytesMakeItsRates) {
    TestClock().Install();
    CTestGameServer server;
    server.answerPings = false;
    ASSERT_EQ(GC_RESULT_OK, Connect(server));
    ASSERT_TRUE(Run(server, [&] { return server.pings == 1; }));
    // The opening's bytes show, then leave the window.
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    EXPECT_LT(0u, MsgPerfGetRate(MSG_PERF_SENT));
    EXPECT_LT(0u, MsgPerfGetRate(MSG_PERF_RECEIVED));
    TestClock().AdvanceMs(MSG_PERF_WINDOW_MS);
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_SENT));
    EXPECT_EQ(0u, MsgPerfGetRate(MSG_PERF_RECEIVED));

    for (uint32_t i = 0; i < 100; ++i)
        TestGameSendSeq(GcGetGameConn(), i);
    ASSERT_TRUE(Run(server, [&] { return server.seqs[0].size() == 100; }));
    for (uint32_t i = 0; i < 50; ++i)
        server.Push(0, i);
    ASSERT_TRUE(Run(server, [&] { return TestGamePushesSeen().size() == 50; }));
    TestClock().AdvanceMs(MSG_PERF_BUCKET_MS);
    // How many records carried them depends on when each side flushed.
    const auto rate = [](uint32_t bytes) { return bytes * 1000 / MSG_PERF_WINDOW_MS; };
    EXPECT_LE(rate(100 * 6 + MSG_LINK_RECORD_OVERHEAD), MsgPerfGetRate(MSG_PERF_SENT));
    EXPECT_GE(rate(100 * (6 + MSG_LINK_RECORD_OVERHEAD)), MsgPerfGetRate(MSG_PERF_SENT));
    EXPECT_LE(rate(50 * 6 + MSG_LINK_RECORD_OVERHEAD), MsgPerfGetRate(MSG_PERF_RECEIVED));
    EXPECT_GE(rate(50 * (6 + MSG_LINK_RECORD_OVERHEAD)), MsgPerfGetRate(MSG_PERF_RECEIVED));
    TestClock().Remove();
}

} // namespace
