// Travel over the fake authentication and game servers: the map-server
// requests, the connection their answer starts, the game client's notices
// about it, the ready message and the reconnect record.
//
// The notices reach the mission client as the program's event context would
// hand them on: queued as posted events while the connections run, delivered
// after. Holding them back lets a message overtake the notice it follows in
// the program too.
#include <gtest/gtest.h>

#include "game/mission/missioncli.h"
#include "game/mission/missioncliint.h"
#include "game/mission/missionclimsg.h"

#include "game/const/constmission.h"
#include "game/pref/pref.h"

#include "engine/event/evtapi.h"
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"

#include "base/os/exe/exeapi.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/file.h"
#include "tests/support/testarchive.h"
#include "tests/support/testauthserver.h"
#include "tests/support/testgamefixture.h"
#include "tests/support/testgameserver.h"
#include "tests/support/testsupport.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

const uint8_t GUID[MISSION_GUID_BYTES] = {0xA1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xF0};
constexpr uint32_t GAME_ID = 0x01020304;
constexpr uint32_t GAME_TOKEN = 0xA1B2C3D4;
constexpr uint32_t DETAIL = 0x55;
const uint32_t TRAVEL[4] = {0x11, 0x22, 0x33, 0x44};

// The first map of a region type, or MISSIONS.
uint32_t FindMap(uint32_t regionType) {
    for (uint32_t map = 0; map < MISSIONS; ++map) {
        if (ConstMissionGetClientData(map)->regionType == regionType)
            return map;
    }
    return MISSIONS;
}

uint32_t Word(const std::vector<uint8_t>& bytes, size_t offset) {
    return offset + 4 <= bytes.size() ? ByteLoadLe32(bytes.data() + offset) : 0xDEADBEEF;
}

std::vector<uint8_t> ConnectResult(uint32_t result, const NetAddr& address, uint32_t detail) {
    MissionCliConnectResultMsg msg = {result, {}, detail};
    memcpy(msg.address, &address, sizeof(msg.address));
    const uint8_t* const bytes = reinterpret_cast<const uint8_t*>(&msg);
    return {bytes, bytes + sizeof(msg)};
}

class MissionCliTravelTest : public CTestGameFixture {
protected:
    void SetUp() override {
        m_archive = TestOpenFreshDefaultArchive("travel");
        ASSERT_NE(nullptr, m_archive);
        OpenGame(
            {
                {UI_MSG_GAME_DISCONNECTED, sizeof(MissionCliDisconnectedMsg)},
                {UI_MSG_GAME_CONNECTING, sizeof(MissionCliConnectingMsg)},
                {UI_MSG_GAME_CONNECT_RESULT, sizeof(MissionCliConnectResultMsg)},
            },
            TestGameClock::CONTEXT);
        m_auth = std::make_unique<CTestAuthServer>();
        TestAuthAccount account;
        account.name = u"traveller@example.com";
        account.password = u"a password";
        m_auth->AddAccount(account);
        GcPortalLogin(account.name.c_str(), account.password.c_str(), nullptr);
        m_auth->Pump();
        ASSERT_EQ(1u, m_auth->NoticesOf(GC_NET_EVENT_LOGIN).size());
        ASSERT_EQ(GC_RESULT_OK, m_auth->NoticesOf(GC_NET_EVENT_LOGIN)[0].As<GcLoginResult>().code);
        GcSetNoticeProc(IQueueNotice, this);
        MissionCliSetCharacterGuid(GUID);
        MissionCliSetCharacterName(u"Ilsa Marrow");
        m_outpost = FindMap(2);
        ASSERT_LT(m_outpost, MISSIONS);
        Reply(GC_RESULT_OK, m_outpost);
    }
    void TearDown() override {
        GcSetNoticeProc(nullptr, nullptr);
        m_spy.reset();
        m_auth.reset();
        PrefSetValue(PREF_VALUE_LANGUAGE, 0);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, 0);
        CloseGame();
        if (m_archive)
            FileCloseArchive(m_archive);
        ExeTeardown();
    }

    static MissionCliContext* Context() { return IMissionCliGetContext(); }
    static uint32_t Flags() { return Context()->transferFlags; }
    static bool HasRecord() { return FileExistsId(nullptr, MISSION_RECONNECT_FILE_ID, 0); }

    // The map server's answer names the game server of the test.
    void Reply(uint32_t result, uint32_t mapId, CTestGameServer* server = nullptr) {
        GcAuthMsgMapServerReply& reply = m_auth->mapReply;
        reply = {};
        reply.result = result;
        reply.gameId = GAME_ID;
        reply.mapId = mapId;
        reply.detail = DETAIL;
        const NetAddr address = (server ? *server : m_game).Addr();
        memcpy(reply.serverAddr, &address, sizeof(reply.serverAddr));
        reply.gameToken = GAME_TOKEN;
    }

    // Runs the connections and both servers; the queued notices go to the
    // mission client unless held.
    bool Run(const std::function<bool()>& condition, CTestGameServer* other = nullptr) {
        return TestWaitUntil([&] {
            m_auth->Pump();
            m_game.Pump();
            if (other)
                other->Pump();
            Deliver();
            return condition();
        });
    }
    void Deliver() {
        while (!m_queue.empty() && ByteLoadLe32(m_queue.front().data()) != m_hold) {
            const std::vector<uint8_t> posted = std::move(m_queue.front());
            m_queue.pop_front();
            uint32_t stop = 0;
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)posted.size(), &stop, nullptr};
            IMissionCliOnNetNotice(hdr, posted.data());
        }
    }
    static void IQueueNotice(uint32_t netEvent, uint32_t kind, uint32_t value, const void* data,
                             uint32_t bytes, void* param) {
        MissionCliTravelTest* const test = static_cast<MissionCliTravelTest*>(param);
        const uint32_t header[3] = {netEvent, kind, value};
        const EventPostedData posted = {netEvent, kind, (uint32_t)sizeof(header) + bytes};
        std::vector<uint8_t> record(sizeof(posted) + sizeof(header) + bytes);
        memcpy(record.data(), &posted, sizeof(posted));
        memcpy(record.data() + sizeof(posted), header, sizeof(header));
        if (bytes)
            memcpy(record.data() + sizeof(posted) + sizeof(header), data, bytes);
        test->m_queue.push_back(std::move(record));
        test->m_seen.push_back({netEvent, bytes >= 4 ? ByteLoadLe32(static_cast<const uint8_t*>(data)) : 0});
    }
    size_t Seen(uint32_t netEvent) const {
        size_t count = 0;
        for (const auto& [event, first] : m_seen)
            count += event == netEvent;
        return count;
    }

    // A message of the server through the client's own decoder.
    template <class T>
    void Push(const T& record, size_t connection = 0) {
        m_game.PushRecord(connection, sizeof(record), &record);
        const uint32_t marker = ++m_markers;
        m_game.Push(connection, marker);
        ASSERT_TRUE(Run([&] {
            const std::vector<uint32_t>& seen = TestGamePushesSeen();
            return !seen.empty() && seen.back() == marker;
        }));
    }
    // A message straight into its handler, as the decoder hands it on.
    template <class T>
    static bool Dispatch(const T& record) {
        const MsgRecvEntry* const entry =
            MsgChannelGetRecv(MsgChannelFind(MSG_PROTOCOL_GAME, nullptr), record.id);
        return entry && entry->dispatch(&record, nullptr);
    }
    MissionMsgMapDescription Description(uint32_t mapId) const {
        return {MISSION_MSG_MAP_DESCRIPTION, 3, mapId, MISSION_MAP_OUTPOST, 1, 2, 0};
    }

    // The clock moves on; the client's ping that this brings is seen by the
    // server before anything else happens, so that it cannot meet a closed
    // connection.
    void Advance(uint32_t ms) {
        const uint32_t pings = m_game.pings;
        TimeAdvance(ms);
        ASSERT_TRUE(Run([&] { return m_game.pings > pings; }));
    }

    // Travel to the outpost until the connection is open and the notice of
    // its opening handed on.
    void Travel() {
        MissionCliRequestMap(2, TRAVEL);
        ASSERT_TRUE(Run([&] { return MissionCliIsConnected(); }));
    }
    // Travel, the map described: the ready message went out.
    void Arrive() {
        Travel();
        Push(Description(m_outpost));
        ASSERT_TRUE(Run([&] { return !m_game.Received(0, MISSION_MSG_READY).empty(); }));
    }

    HArchive m_archive = nullptr;
    std::unique_ptr<CTestAuthServer> m_auth;
    CTestGameServer m_game;
    uint32_t m_outpost = MISSIONS;
    uint32_t m_hold = 0; // the net event whose notices wait, with all after them
    std::deque<std::vector<uint8_t>> m_queue;
    std::vector<std::pair<uint32_t, uint32_t>> m_seen; // net event, first word
    uint32_t m_markers = 0;
};

// Travel asks for a map server, connects to the game server it names with
// the exact connect record and sends the ready message once both the
// connection's notice and the map's description came, in either order.
TEST_F(MissionCliTravelTest, TravelConnectsAndSendsTheReadyMessageOnceBothHaveCome) {
    struct Case {
        bool explicitTravel; // else the default map with flag 1
        bool describedFirst; // the description overtakes the notice
        int32_t text, audio;
        uint32_t sentText, sentAudio;
    };
    static const Case kCases[] = {
        {true, false, 7, 6, 0, 0},
        {true, true, 10, 7, 10, 7},
        {false, false, 2, 3, 2, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.explicitTravel << c.describedFirst);
        PrefSetValue(PREF_VALUE_LANGUAGE, c.text);
        PrefSetValue(PREF_VALUE_LANGUAGE_AUDIO, c.audio);
        // The map change of the last case forgot the name, as the screens
        // set it before each travel.
        MissionCliSetCharacterName(u"Ilsa Marrow");
        const size_t connection = m_game.records.size();
        m_hold = c.describedFirst ? (uint32_t)GC_NET_EVENT_GAME_CONNECT : 0u;
        if (c.explicitTravel)
            MissionCliRequestMap(2, TRAVEL);
        else
            MissionCliRequestDefaultMap(1);
        EXPECT_TRUE(MissionCliIsTransferPending());
        ASSERT_TRUE(Run([&] { return m_game.records.size() > connection && GcGetGameConn() != nullptr; }));
        const GcAuthMsgMapServerTravel& request = m_auth->mapRequests.back();
        if (c.explicitTravel) {
            EXPECT_EQ(2u, request.gameType);
            EXPECT_EQ(GcGetRegion(), request.region);
            EXPECT_EQ(0, memcmp(GUID, request.characterId, sizeof(GUID)));
            EXPECT_EQ(std::u16string(u"Ilsa Marrow"), request.characterName);
            EXPECT_EQ(0x11u, ByteLoadLe32(request.travelData));
            EXPECT_EQ(0x44u, ByteLoadLe32(request.travelData + 12));
        }

        // The connect record: game id, map id, token, character, guild value
        // and the request flag of the request.
        ASSERT_EQ(connection + 1, m_game.records.size());
        const std::vector<uint8_t>& record = m_game.records.back();
        ASSERT_EQ(GC_GAME_CONNECT_BYTES, record.size());
        EXPECT_EQ(GAME_ID, Word(record, GC_GAME_CONNECT_OFFSET_GAME_ID));
        EXPECT_EQ(m_outpost, Word(record, GC_GAME_CONNECT_OFFSET_MAP_ID));
        EXPECT_EQ(GAME_TOKEN, Word(record, GC_GAME_CONNECT_OFFSET_GAME_TOKEN));
        if (c.explicitTravel) {
            EXPECT_EQ(0,
                      memcmp(GUID, record.data() + GC_GAME_CONNECT_OFFSET_CHARACTER_ID, MISSION_GUID_BYTES));
        }
        EXPECT_EQ(0u, Word(record, GC_GAME_CONNECT_OFFSET_GUILD_INVITATION));
        EXPECT_EQ(c.explicitTravel ? 0u : 1u, Word(record, GC_GAME_CONNECT_OFFSET_REQUEST_FLAG));

        if (c.describedFirst) {
            Push(Description(m_outpost), connection);
            EXPECT_TRUE(Flags() & MISSION_TRANSFER_MAP_DESCRIBED);
            EXPECT_FALSE(MissionCliIsConnected());
            m_hold = 0;
            ASSERT_TRUE(Run([&] { return MissionCliIsConnected(); }));
        } else {
            ASSERT_TRUE(Run([&] { return MissionCliIsConnected(); }));
            for (int i = 0; i < 5; ++i)
                Run([] { return true; });
            EXPECT_TRUE(m_game.Received(connection, MISSION_MSG_READY).empty());
            Push(Description(m_outpost), connection);
        }
        ASSERT_TRUE(Run([&] { return !m_game.Received(connection, MISSION_MSG_READY).empty(); }));
        const std::vector<uint8_t> ready = m_game.Received(connection, MISSION_MSG_READY)[0];
        EXPECT_EQ(c.sentText, Word(ready, 4));
        EXPECT_EQ(c.sentAudio, Word(ready, 8));
        EXPECT_TRUE(m_game.Received(connection, MISSION_MSG_CONTEXT_READY).empty());
        EXPECT_FALSE(MissionCliIsTransferPending());

        const NetAddr address = m_game.Addr();
        const std::vector<TestBroadcast> expected = {
            {UI_MSG_GAME_CONNECTING, TestBroadcastWords({m_outpost, 0, 1})},
            {UI_MSG_GAME_CONNECT_RESULT, ConnectResult(GC_RESULT_OK, address, 0)},
        };
        EXPECT_EQ(expected, Take());
        // The server closes: the next case starts on no map.
        m_game.Net().Conn(connection).Close();
        ASSERT_TRUE(Run([&] { return !MissionCliIsConnected(); }));
        Take();
    }
}

// Message 392 makes the ready message 135 and leaves no reconnect record.
TEST_F(MissionCliTravelTest, Message392SendsTheContextReadyAndKeepsNoRecord) {
    Travel();
    Push(MissionMsgEmpty{MISSION_MSG_CONTEXT});
    ASSERT_TRUE(Run([&] { return !m_game.Received(0, MISSION_MSG_CONTEXT_READY).empty(); }));
    EXPECT_TRUE(m_game.Received(0, MISSION_MSG_READY).empty());
    EXPECT_TRUE(MissionCliGetContextFlag());
    Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    EXPECT_FALSE(HasRecord());
}

// A move that comes while an attempt runs waits for the attempt's end and is
// connected to then; it starts no second attempt meanwhile.
TEST_F(MissionCliTravelTest, AMoveDuringAnAttemptIsConnectedToWhenTheAttemptEnds) {
    CTestGameServer next;
    m_hold = GC_NET_EVENT_GAME_CONNECT;
    MissionCliRequestMap(2, TRAVEL);
    // The connection opened; the notice of its opening waits.
    ASSERT_TRUE(Run([&] { return GcGetGameConn() != nullptr; }));
    ASSERT_TRUE(Flags() & MISSION_TRANSFER_CONNECTING);
    const uint32_t mapId = FindMap(5);
    ASSERT_LT(mapId, MISSIONS);
    MissionMsgMove move = {MISSION_MSG_MOVE, next.Addr(), 0x0A0B0C0D, 1, mapId, 0, 0x5EED};
    ASSERT_TRUE(Dispatch(move));
    EXPECT_TRUE(Flags() & MISSION_TRANSFER_PENDING_GAME);
    for (int i = 0; i < 5; ++i)
        Run([] { return true; }, &next);
    EXPECT_TRUE(next.records.empty());
    EXPECT_EQ(1u, m_game.records.size());

    m_hold = 0;
    ASSERT_TRUE(Run([&] { return next.records.size() == 1; }, &next));
    EXPECT_FALSE(Flags() & MISSION_TRANSFER_PENDING_GAME);
    const std::vector<uint8_t>& record = next.records[0];
    EXPECT_EQ(0x0A0B0C0Du, Word(record, GC_GAME_CONNECT_OFFSET_GAME_ID));
    EXPECT_EQ(mapId, Word(record, GC_GAME_CONNECT_OFFSET_MAP_ID));
    EXPECT_EQ(0x5EEDu, Word(record, GC_GAME_CONNECT_OFFSET_GAME_TOKEN));
    EXPECT_EQ(0u, Word(record, GC_GAME_CONNECT_OFFSET_REQUEST_FLAG));
    // The first connection gave way to the move: a map change.
    ASSERT_TRUE(Run([&] { return MissionCliIsConnected() && Seen(GC_NET_EVENT_GAME_CONNECT) == 2; }, &next));
    EXPECT_EQ(mapId, Context()->current.mapId);
}

// A map server that has no room for the map asked for falls back to a game of
// the first type when the player travelled or named a map; every other
// failure is announced as it came, and a cancelled request not at all.
TEST_F(MissionCliTravelTest, AFailedMapRequestIsRedirectedOrAnnounced) {
    struct Case {
        bool explicitTravel;
        uint32_t result;
        size_t requests; // map-server requests in all
        bool announced;
    };
    static const Case kCases[] = {
        {true, 20, 2, true}, // the redirect names no map and fails again
        {false, 20, 1, true},
        {true, 7, 1, true},
        {true, GC_RESULT_CANCELLED, 1, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.explicitTravel << " " << c.result);
        m_auth->mapRequests.clear();
        Take();
        Reply(c.result, m_outpost);
        if (c.explicitTravel)
            MissionCliRequestMap(4, TRAVEL);
        else
            MissionCliRequestDefaultMap(0);
        ASSERT_TRUE(Run([&] { return Seen(GC_NET_EVENT_MAP_SERVER) && !MissionCliIsTransferPending(); }));
        for (int i = 0; i < 5; ++i)
            Run([] { return true; });
        ASSERT_EQ(c.requests, m_auth->mapRequests.size());
        if (c.requests == 2) {
            const GcAuthMsgMapServerTravel& redirect = m_auth->mapRequests[1];
            EXPECT_EQ(1u, redirect.gameType);
            EXPECT_EQ(0u, redirect.mapId);
            EXPECT_EQ(0u, redirect.district);
            EXPECT_EQ(GcGetRegion(), redirect.region);
            EXPECT_EQ(0xFFFFFFFFu, redirect.language);
            EXPECT_EQ(MISSION_REQUEST_REDIRECT, Context()->lastRequest.kind);
        }
        // A failed request names no server.
        std::vector<TestBroadcast> expected;
        if (c.announced)
            expected.push_back({UI_MSG_GAME_CONNECT_RESULT, ConnectResult(c.result, NetAddr{}, DETAIL)});
        EXPECT_EQ(expected, Take());
        EXPECT_TRUE(m_game.records.empty());
        m_seen.clear();
    }
}

// The retry asks again as the last request asked.
TEST_F(MissionCliTravelTest, TheRetryRepeatsTheLastRequest) {
    Reply(7, m_outpost);
    MissionCliRetryTransfer(); // nothing asked yet
    MissionCliRedirect(4, m_outpost, 2, 3, 1);
    ASSERT_TRUE(Run([&] { return m_auth->mapRequests.size() == 1 && !MissionCliIsTransferPending(); }));
    MissionCliRetryTransfer();
    ASSERT_TRUE(Run([&] { return m_auth->mapRequests.size() == 2 && !MissionCliIsTransferPending(); }));
    for (const GcAuthMsgMapServerTravel& request : m_auth->mapRequests) {
        EXPECT_EQ(4u, request.gameType);
        EXPECT_EQ(m_outpost, request.mapId);
        EXPECT_EQ(2, request.region);
        EXPECT_EQ(3u, request.district);
        EXPECT_EQ(1u, request.language);
    }
}

// The cancel ends a running request and a running attempt, each once; the
// flush ends the attempt and connects again to the same server.
TEST_F(MissionCliTravelTest, TheCancelEndsEachKindOnceAndTheFlushConnectsAgain) {
    m_auth->hold = true;
    MissionCliRequestMap(2, TRAVEL);
    ASSERT_TRUE(Run([&] { return m_auth->mapRequests.size() == 1; }));
    MissionCliCancelTransfer();
    EXPECT_TRUE(Flags() & MISSION_TRANSFER_REQUEST_CANCELLED);
    MissionCliCancelTransfer();
    ASSERT_TRUE(Run([&] { return !MissionCliIsTransferPending(); }));
    EXPECT_EQ(1u, Seen(GC_NET_EVENT_MAP_SERVER));
    EXPECT_TRUE(Take().empty()); // a cancelled request is no failure to show
    EXPECT_EQ(0u, Flags() & (MISSION_TRANSFER_REQUESTING | MISSION_TRANSFER_REQUEST_CANCELLED));

    m_auth->hold = false;
    m_game.answer = false;
    MissionCliRequestMap(2, TRAVEL);
    ASSERT_TRUE(Run([&] { return m_game.records.size() == 1; }));
    ASSERT_TRUE(Flags() & MISSION_TRANSFER_CONNECTING);
    MissionCliCancelTransfer();
    MissionCliCancelTransfer();
    ASSERT_TRUE(Run([&] { return !MissionCliIsTransferPending(); }));
    EXPECT_EQ(1u, Seen(GC_NET_EVENT_GAME_CONNECT));
    EXPECT_EQ(0u, Flags() & (MISSION_TRANSFER_CONNECTING | MISSION_TRANSFER_CONNECT_CANCELLED));
    std::vector<TestBroadcast> seen = Take();
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(UI_MSG_GAME_CONNECTING, seen[0].msgId);
    EXPECT_EQ(ConnectResult(GC_RESULT_CANCELLED, m_game.Addr(), 0), seen[1].data);

    // The flush connects again with the record kept from the last connect.
    m_game.answer = true;
    MissionCliFlush();
    ASSERT_TRUE(Run([&] { return m_game.records.size() == 2; }));
    EXPECT_EQ(m_game.records[0], m_game.records[1]);
}

// The end of the connection: a lost one (reason 7) keeps the reconnect
// record while its timer runs, every other end deletes it; then the modules
// reset and the connected flag clears.
TEST_F(MissionCliTravelTest, TheConnectionsEndKeepsTheRecordOnlyWhenLost) {
    enum End { LOST, CLOSED };
    struct Case {
        End end;
        bool reconnectPoint; // message 397 came
        uint32_t reason;
        bool kept;
    };
    static const Case kCases[] = {
        {LOST, true, GC_GAME_CLOSED_LOST, true},
        {CLOSED, true, GC_GAME_CLOSED_PEER, false},
        {LOST, false, GC_GAME_CLOSED_LOST, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.end << c.reconnectPoint);
        CTestGameServer& server = m_game;
        const size_t connection = server.records.size();
        MissionCliRequestMap(2, TRAVEL);
        ASSERT_TRUE(Run([&] { return MissionCliIsConnected(); }));
        Push(Description(m_outpost), connection);
        if (c.reconnectPoint) {
            Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT}, connection);
            ASSERT_TRUE(HasRecord());
            EXPECT_TRUE(Flags() & MISSION_TRANSFER_RECONNECT_TIMER);
        }
        // Two minutes on, the timer wrote the record again.
        Advance(120000);
        if (c.reconnectPoint) {
            IMissionCliOnReconnectTimer(EventHdr{}, nullptr);
            const std::string stored = TestReadArchiveId(nullptr, MISSION_RECONNECT_FILE_ID);
            ASSERT_EQ(MISSION_RECONNECT_RECORD_BYTES, stored.size());
            EXPECT_EQ(TimeGetMinutes(), ByteLoadLe32(reinterpret_cast<const uint8_t*>(stored.data()) + 65));
        }
        Advance(60000);
        Take();
        if (c.end == LOST)
            server.Net().Conn(connection).Reset();
        else
            server.Net().Conn(connection).Close();
        ASSERT_TRUE(Run([&] { return !MissionCliIsConnected(); }));
        EXPECT_EQ(c.kept, HasRecord());
        if (c.kept) {
            const std::string stored = TestReadArchiveId(nullptr, MISSION_RECONNECT_FILE_ID);
            ASSERT_EQ(MISSION_RECONNECT_RECORD_BYTES, stored.size());
            EXPECT_EQ(TimeGetMinutes(), ByteLoadLe32(reinterpret_cast<const uint8_t*>(stored.data()) + 65));
            EXPECT_TRUE(MissionCliIsReconnectTarget(GUID));
        }
        const std::vector<TestBroadcast> expected = {
            {UI_MSG_GAME_DISCONNECTED, TestBroadcastWords({c.reason})}};
        EXPECT_EQ(expected, Take());
        // The map-change reset ran: no map, no timer.
        EXPECT_EQ(MISSION_MAPS, MissionCliGetMap());
        EXPECT_EQ(MISSIONS, MissionCliGetMapId());
        EXPECT_EQ(0u, Flags());
        // The timer stopped with the connection.
        IMissionCliOnReconnectTimer(EventHdr{}, nullptr);
        EXPECT_EQ(c.kept, HasRecord());
        MissionCliClearReconnectRecord();
    }
}

// The return to a lost game: the record's game is connected to without a
// map-server request, announced as a return.
TEST_F(MissionCliTravelTest, TheReconnectReturnsToTheRecordsGame) {
    EXPECT_FALSE(MissionCliReconnect());
    Arrive();
    Push(MissionMsgEmpty{MISSION_MSG_RECONNECT_POINT});
    m_game.Net().Conn(0).Reset();
    ASSERT_TRUE(Run([&] { return !MissionCliIsConnected(); }));
    ASSERT_TRUE(HasRecord());
    Take();
    const size_t requests = m_auth->mapRequests.size();

    ASSERT_TRUE(MissionCliReconnect());
    ASSERT_TRUE(Run([&] { return MissionCliIsConnected(); }));
    EXPECT_EQ(requests, m_auth->mapRequests.size());
    ASSERT_EQ(2u, m_game.records.size());
    EXPECT_EQ(GAME_ID, Word(m_game.records[1], GC_GAME_CONNECT_OFFSET_GAME_ID));
    EXPECT_EQ(m_outpost, Word(m_game.records[1], GC_GAME_CONNECT_OFFSET_MAP_ID));
    const std::vector<TestBroadcast> seen = Take();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ((TestBroadcast{UI_MSG_GAME_CONNECTING, TestBroadcastWords({m_outpost, 0, 0})}), seen[0]);
}

} // namespace
