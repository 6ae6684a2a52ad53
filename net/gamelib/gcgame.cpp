// The game-server connection (gcgame.h has its wire and its rules on drops).
//
// One attempt or one connection at a time, driven from GcUpdate on the
// owner's thread: the socket, then the message connection with the connect
// record, then the server's answer. The connect record is built once per
// GcGameConnect and kept for reconnects; it holds the game token and the
// login ids, so it is wiped when replaced or at shutdown and never logged.
#include "net/gamelib/gcapi.h"
#include "net/gamelib/gcint.h"
#include "net/gamelib/gcserviceint.h"

#include "base/crypt/cptapi.h"
#include "base/os/core/err.h"
#include "base/rtl/core/bytes.h"
#include "base/rtl/core/clock.h"
#include "base/rtl/core/log.h"
#include "base/rtl/core/memprim.h"
#include "base/rtl/core/product.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"
#include "net/msg/msgperf.h"
#include "net/msg/msgsocket.h"

#include <cstring>

namespace {

// The socket's byte stream, counted for the connection's byte rates.
class CGcCountedTransport : public IMsgTransport {
public:
    void SetInner(IMsgTransport* inner) { m_inner = inner; }

    bool Write(const uint8_t data[], uint32_t bytes) override {
        if (!m_inner->Write(data, bytes))
            return false;
        MsgPerfCount(MSG_PERF_SENT, bytes);
        return true;
    }
    uint32_t Read(uint8_t data[], uint32_t bytes) override {
        const uint32_t read = m_inner->Read(data, bytes);
        if (read)
            MsgPerfCount(MSG_PERF_RECEIVED, read);
        return read;
    }
    bool IsClosed() override { return m_inner->IsClosed(); }

private:
    IMsgTransport* m_inner = nullptr;
};

enum GcGamePhase : uint32_t {
    GC_GAME_IDLE,       // no attempt, no connection
    GC_GAME_CONNECTING, // the socket connects
    GC_GAME_OPENING,    // the connect record went; waits for the answer
    GC_GAME_OPEN,
};

struct GcGameState {
    GcGamePhase phase = GC_GAME_IDLE;
    MsgSocket* socket = nullptr;
    MsgConn* conn = nullptr;
    // conn's stream: one serves every connection, as a connection that its
    // handlers retire is destroyed before the next one is made.
    CGcCountedTransport transport;
    uint32_t attemptStartMs = 0;
    bool haveRecord = false;
    uint8_t record[GC_GAME_CONNECT_BYTES] = {};
    uint32_t gameId = 0;
    uint32_t mapId = 0;
    NetAddr addr = {};
    bool answered = false;
    uint32_t answerResult = 0;
    uint8_t loginIds[GC_GAME_LOGIN_IDS_BYTES] = {};
    uint8_t nextCharacterId[GC_GAME_CHARACTER_ID_BYTES] = {};
    uint32_t connectTimeoutMs = GC_GAME_CONNECT_TIMEOUT_MS;
    uint32_t flushIntervalMs = 0;
    uint32_t lastFlushMs = 0;
    uint32_t lastPingMs = 0;
    uint32_t latestPingMs = 0;
    uint32_t pings[GC_GAME_PING_HISTORY] = {};
    uint32_t pingCount = 0; // non-zero pings kept, at most GC_GAME_PING_HISTORY
    uint32_t pingNext = 0;
    // While a connection is being read its handlers may replace or end it:
    // the connection then waits here until the reading is over.
    bool reading = false;
    MsgConn* retiredConn = nullptr;
    MsgSocket* retiredSocket = nullptr;
};

GcGameState s_game;

bool IOnPong(const void* message, void*) {
    const GcGamePing* const pong = static_cast<const GcGamePing*>(message);
    const uint32_t roundTrip = TimeGetMs() - pong->clockMs;
    // A clock from the future is a damaged echo, not a ping of four billion ms.
    if ((int32_t)roundTrip < 0)
        return true;
    s_game.latestPingMs = roundTrip;
    if (!roundTrip)
        return true;
    s_game.pings[s_game.pingNext] = roundTrip;
    s_game.pingNext = (s_game.pingNext + 1) % GC_GAME_PING_HISTORY;
    if (s_game.pingCount < GC_GAME_PING_HISTORY)
        ++s_game.pingCount;
    return true;
}

const MsgField kPing[] = {GC_GAME_MSG_PING, MSG_FIELD_U32};
const MsgField kPong[] = {GC_GAME_MSG_PONG, MSG_FIELD_U32};
const MsgSendEntry kSend[] = {{kPing, 2}};
const MsgRecvEntry kRecv[] = {{kPong, 2, IOnPong}};

const MsgChannel* IChannel() {
    return MsgChannelFind(MSG_PROTOCOL_GAME, nullptr);
}

void IResetPings() {
    s_game.latestPingMs = 0;
    s_game.pingCount = 0;
    s_game.pingNext = 0;
    memset(s_game.pings, 0, sizeof(s_game.pings));
}

// Lets go of the socket and the connection; what the connection still
// queued goes with it.
void IRelease() {
    if (s_game.reading && s_game.conn) {
        ASSERT(!s_game.retiredConn);
        s_game.retiredConn = s_game.conn;
        s_game.retiredSocket = s_game.socket;
    } else {
        MsgConnDestroy(s_game.conn);
        MsgSocketDestroy(s_game.socket);
    }
    s_game.conn = nullptr;
    s_game.socket = nullptr;
    s_game.phase = GC_GAME_IDLE;
}

// Reads the connection; false once it closed. A connection that its own
// handlers let go of is destroyed only here, after its reading.
bool IRead(MsgConn* conn) {
    ASSERT(!s_game.reading);
    s_game.reading = true;
    const bool open = MsgConnUpdate(conn);
    s_game.reading = false;
    if (s_game.retiredConn) {
        MsgConnDestroy(s_game.retiredConn);
        MsgSocketDestroy(s_game.retiredSocket);
        s_game.retiredConn = nullptr;
        s_game.retiredSocket = nullptr;
    }
    return open;
}

void IWipeRecord() {
    MemWipe(s_game.record, sizeof(s_game.record));
    s_game.haveRecord = false;
}

// Ends the attempt under way with net event 30.
void IFinishAttempt(uint32_t result) {
    ASSERT(s_game.phase == GC_GAME_CONNECTING || s_game.phase == GC_GAME_OPENING);
    GcGameConnectResult notice;
    memset(&notice, 0, sizeof(notice));
    notice.result = result;
    notice.gameId = s_game.gameId;
    notice.mapId = s_game.mapId;
    static_assert(sizeof(notice.detail) == sizeof(NetAddr), "the address fills the detail words");
    memcpy(notice.detail, &s_game.addr, sizeof(NetAddr));
    if (result == GC_RESULT_OK) {
        s_game.phase = GC_GAME_OPEN;
        LogPrintA(1, "GcGame: connected to game %u, map %u", s_game.gameId, s_game.mapId);
    } else {
        LogPrintA(1, "GcGame: the connect to game %u, map %u ended with %u", s_game.gameId, s_game.mapId,
                  result);
        IRelease();
    }
    IGcPostNotice(GC_NET_EVENT_GAME_CONNECT, GC_KIND_GAME_CONNECT, 0, &notice, sizeof(notice));
}

// Ends the open connection with net event 31.
void ICloseOpen(uint32_t reason) {
    ASSERT(s_game.phase == GC_GAME_OPEN);
    LogPrintA(1, "GcGame: the game connection closed (reason %u)", reason);
    IRelease();
    const GcGameClosed notice = {reason};
    IGcPostNotice(GC_NET_EVENT_GAME_CLOSED, GC_KIND_GAME_CONNECT, 0, &notice, sizeof(notice));
}

bool IOnAnswer(const uint8_t data[], uint32_t bytes, void*) {
    CByteReader reader(data, bytes);
    const uint32_t version = reader.ReadLe32();
    const uint32_t result = reader.ReadLe32();
    s_game.answered = true;
    if (reader.Failed() || version != GC_GAME_CONNECT_VERSION) {
        LogPrintA(2, "GcGame: the server answered with version 0x%x", version);
        s_game.answerResult = GC_RESULT_PROTOCOL;
        return false;
    }
    s_game.answerResult = result;
    return result == GC_RESULT_OK;
}

void ISendPing(uint32_t nowMs) {
    const GcGamePing ping = {GC_GAME_MSG_PING, nowMs};
    MsgConnSend(s_game.conn, sizeof(ping), &ping);
    s_game.lastPingMs = nowMs;
}

void IFlush(uint32_t nowMs) {
    MsgConnFlush(s_game.conn);
    s_game.lastFlushMs = nowMs;
}

void IFlushIfDue(uint32_t nowMs) {
    if (s_game.phase == GC_GAME_OPEN && nowMs - s_game.lastFlushMs >= s_game.flushIntervalMs)
        IFlush(nowMs);
}

void IStartAttempt() {
    ASSERT(s_game.haveRecord);
    ASSERT(s_game.phase == GC_GAME_IDLE);
    ASSERT(IChannel());
    s_game.phase = GC_GAME_CONNECTING;
    s_game.attemptStartMs = TimeGetMs();
    s_game.answered = false;
    s_game.answerResult = 0;
    s_game.socket = MsgSocketConnect(s_game.addr, s_game.connectTimeoutMs);
}

void IUpdateConnecting() {
    switch (MsgSocketUpdate(s_game.socket)) {
    case MSG_SOCKET_STATE_CONNECTING:
        return;
    case MSG_SOCKET_STATE_CLOSED:
        IFinishAttempt(GC_RESULT_NO_SERVER);
        return;
    case MSG_SOCKET_STATE_CONNECTED:
        break;
    default:
        FATAL("No valid case for switch variable 'state'");
    }
    ASSERT(!s_game.retiredConn);
    s_game.transport.SetInner(MsgSocketGetTransport(s_game.socket));
    s_game.conn = MsgConnCreate(IChannel(), &s_game.transport, nullptr);
    MsgConnExpectPreamble(s_game.conn, GC_GAME_ANSWER_BYTES, IOnAnswer, nullptr);
    MsgConnSendRaw(s_game.conn, s_game.record, sizeof(s_game.record));
    s_game.phase = GC_GAME_OPENING;
}

void IUpdateOpening(uint32_t nowMs) {
    MsgConn* const conn = s_game.conn;
    const bool open = IRead(conn);
    if (s_game.conn != conn)
        return; // a handler replaced or ended the attempt
    if (s_game.answered) {
        if (s_game.answerResult != GC_RESULT_OK) {
            IFinishAttempt(s_game.answerResult);
            return;
        }
        IResetPings();
        IFinishAttempt(GC_RESULT_OK);
        ISendPing(nowMs);
        IFlush(nowMs);
        return;
    }
    if (!open)
        IFinishAttempt(GC_RESULT_DISCONNECTED);
    else if ((int32_t)(nowMs - s_game.attemptStartMs) >= (int32_t)s_game.connectTimeoutMs)
        IFinishAttempt(GC_RESULT_NO_SERVER);
}

// The server's orderly close, a stream the socket layer lost (a reset, a
// failed send or receive), or a stream this side could not read.
uint32_t IClosedReason(MsgSocketError error) {
    switch (error) {
    case MSG_SOCKET_ERROR_PEER_CLOSED:
        return GC_GAME_CLOSED_PEER;
    case MSG_SOCKET_ERROR_RESET:
    case MSG_SOCKET_ERROR_WRITE_FAILED:
        return GC_GAME_CLOSED_LOST;
    default:
        return GC_GAME_CLOSED_DAMAGED;
    }
}

void IUpdateOpen(uint32_t nowMs) {
    MsgConn* const conn = s_game.conn;
    const bool open = IRead(conn);
    if (s_game.conn != conn)
        return; // a handler replaced or ended the connection
    if (!open) {
        ICloseOpen(IClosedReason(MsgSocketGetError(s_game.socket)));
        return;
    }
    if (nowMs - s_game.lastPingMs >= GC_GAME_PING_INTERVAL_MS)
        ISendPing(nowMs);
    IFlushIfDue(nowMs);
}

void IGameUpdate() {
    const uint32_t nowMs = TimeGetMs();
    switch (s_game.phase) {
    case GC_GAME_IDLE:
        return;
    case GC_GAME_CONNECTING:
        IUpdateConnecting();
        // A socket that connected at once opens in the same step.
        if (s_game.phase == GC_GAME_OPENING)
            IUpdateOpening(nowMs);
        return;
    case GC_GAME_OPENING:
        IUpdateOpening(nowMs);
        return;
    case GC_GAME_OPEN:
        IUpdateOpen(nowMs);
        return;
    default:
        FATAL("No valid case for switch variable 'phase'");
    }
}

void IGameCancel(uint32_t kind) {
    if (kind != GC_KIND_GAME_CONNECT)
        return;
    if (s_game.phase == GC_GAME_CONNECTING || s_game.phase == GC_GAME_OPENING)
        IFinishAttempt(GC_RESULT_CANCELLED);
}

// Closes and forgets the connection, the connect record and the ids; the
// settings stay.
void IForget() {
    IRelease();
    IWipeRecord();
    IGcSetLoginIds(nullptr);
    IGcSetNextCharacterId(nullptr);
    IResetPings();
}

// The logout ends what is under way the way everything else ends it, with
// its notice, so that no one waits for a connect that will not come.
void IGameLogout() {
    if (s_game.phase == GC_GAME_CONNECTING || s_game.phase == GC_GAME_OPENING)
        IFinishAttempt(GC_RESULT_CANCELLED);
    else if (s_game.phase == GC_GAME_OPEN)
        ICloseOpen(GC_GAME_CLOSED_LOGOUT);
    IForget();
}

const struct GcGameRegistration {
    GcGameRegistration() {
        MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, 1, kRecv, 1);
        IGcRegisterService({IGameUpdate, IGameCancel, IGameLogout});
    }
} s_registration;

} // namespace

void GcGameConnect(uint32_t gameId, uint32_t mapId, const NetAddr* serverAddr, uint32_t gameToken,
                   uint32_t guildInvitationId, uint32_t requestFlag) {
    ASSERT(serverAddr);
    // A newer connect replaces whatever the last one left.
    if (s_game.phase == GC_GAME_CONNECTING || s_game.phase == GC_GAME_OPENING)
        IFinishAttempt(GC_RESULT_CANCELLED);
    else if (s_game.phase == GC_GAME_OPEN)
        ICloseOpen(GC_GAME_CLOSED_REPLACED);
    IWipeRecord();
    CByteWriter writer(s_game.record, sizeof(s_game.record));
    writer.WriteLe32(GC_GAME_CONNECT_VERSION);
    writer.WriteLe32(ProductGetBuild());
    writer.WriteLe32(1);
    writer.WriteLe32(gameId);
    writer.WriteLe32(mapId);
    writer.WriteLe32(gameToken);
    writer.WriteBytes(s_game.loginIds, sizeof(s_game.loginIds));
    writer.WriteBytes(s_game.nextCharacterId, sizeof(s_game.nextCharacterId));
    writer.WriteLe32(guildInvitationId);
    writer.WriteLe32(requestFlag);
    ASSERT(!writer.Failed() && writer.Offset() == GC_GAME_CONNECT_BYTES);
    s_game.haveRecord = true;
    s_game.gameId = gameId;
    s_game.mapId = mapId;
    s_game.addr = *serverAddr;
    IStartAttempt();
}

MsgConn* GcGetGameConn() {
    return s_game.phase == GC_GAME_OPEN ? s_game.conn : nullptr;
}

void GcGameConnFlush() {
    if (s_game.phase == GC_GAME_OPEN)
        IFlush(TimeGetMs());
    else if (s_game.phase == GC_GAME_IDLE && s_game.haveRecord)
        IStartAttempt();
}

void GcSetQueueFlushInterval(uint32_t ms) {
    s_game.flushIntervalMs = ms;
    IFlushIfDue(TimeGetMs());
}

void GcGetPingStats(uint32_t* latestMs, uint32_t* averageMs) {
    ASSERT(latestMs);
    ASSERT(averageMs);
    *latestMs = s_game.latestPingMs;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < s_game.pingCount; ++i)
        sum += s_game.pings[i];
    *averageMs = s_game.pingCount ? (uint32_t)(sum / s_game.pingCount) : 0;
}

void IGcSetLoginIds(const uint8_t ids[GC_GAME_LOGIN_IDS_BYTES]) {
    if (ids)
        memcpy(s_game.loginIds, ids, sizeof(s_game.loginIds));
    else
        MemWipe(s_game.loginIds, sizeof(s_game.loginIds));
}

void IGcSetNextCharacterId(const uint8_t id[GC_GAME_CHARACTER_ID_BYTES]) {
    if (id)
        memcpy(s_game.nextCharacterId, id, sizeof(s_game.nextCharacterId));
    else
        memset(s_game.nextCharacterId, 0, sizeof(s_game.nextCharacterId));
}

void IGcGameShutdown() {
    IForget();
    s_game.connectTimeoutMs = GC_GAME_CONNECT_TIMEOUT_MS;
    s_game.flushIntervalMs = 0;
    s_game.lastFlushMs = 0;
}
