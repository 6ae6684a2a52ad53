#include "tests/support/testgameserver.h"

#include "net/gamelib/gcgame.h"
#include "net/msg/msg.h"
#include "net/msg/msgconn.h"

#include "base/rtl/core/bytes.h"

#include <cstring>

namespace {

std::vector<uint32_t> s_pushes;
std::function<void(uint32_t)> s_pushHook;

bool IOnPush(const void* message, void*) {
    const uint32_t seq = static_cast<const TestGameSeq*>(message)->seq;
    s_pushes.push_back(seq);
    if (s_pushHook)
        s_pushHook(seq);
    return true;
}

const MsgField kSeq[] = {TEST_GAME_MSG_SEQ, MSG_FIELD_U32};
const MsgField kPush[] = {TEST_GAME_MSG_PUSH, MSG_FIELD_U32};
const MsgField kPing[] = {GC_GAME_MSG_PING, MSG_FIELD_U32};

// The client's side of the tests' messages, in the game channel.
const bool s_clientRegistered = [] {
    static const MsgSendEntry kSend[] = {{kSeq, 2}};
    static const MsgRecvEntry kRecv[] = {{kPush, 2, IOnPush}};
    MsgChannelRegister(MSG_PROTOCOL_GAME, nullptr, kSend, 1, kRecv, 1);
    return true;
}();

const MsgChannel* IServerChannel() {
    static const MsgChannel* const s_channel = [] {
        static const int s_key = 0;
        static const MsgSendEntry kSend[] = {{kPing, 2}, {kPush, 2}};
        static const MsgRecvEntry kRecv[] = {{kPing, 2, TestMsgNetDispatch}, {kSeq, 2, TestMsgNetDispatch}};
        MsgChannelRegister(MSG_PROTOCOL_GAME, &s_key, kSend, 2, kRecv, 2);
        return MsgChannelFind(MSG_PROTOCOL_GAME, &s_key);
    }();
    return s_channel;
}

} // namespace

void TestGameSendSeq(MsgConn* conn, uint32_t seq) {
    const TestGameSeq record = {TEST_GAME_MSG_SEQ, seq};
    MsgConnSend(conn, sizeof(record), &record);
}

std::vector<uint32_t>& TestGamePushesSeen() {
    return s_pushes;
}

std::function<void(uint32_t)>& TestGamePushHook() {
    return s_pushHook;
}

CTestGameServer::CTestGameServer()
    : answerVersion(GC_GAME_CONNECT_VERSION), m_net(IServerChannel(), GC_GAME_CONNECT_BYTES) {
    m_net.onAccept = [this](CTestMsgNetConn& conn) { OnAccept(conn); };
}

void CTestGameServer::OnAccept(CTestMsgNetConn& conn) {
    seqs.emplace_back();
    conn.onOpening = [this](CTestMsgNetConn& c, const uint8_t data[], uint32_t bytes) {
        records.emplace_back(data, data + bytes);
        if (answer) {
            uint8_t reply[GC_GAME_ANSWER_BYTES];
            ByteStoreLe32(reply, answerVersion);
            ByteStoreLe32(reply + 4, answerResult);
            c.SendRaw(reply, sizeof(reply));
        }
        return true;
    };
    conn.onMessage = [this](CTestMsgNetConn& c, const void* record) {
        const TestGameSeq* const message = static_cast<const TestGameSeq*>(record);
        if (message->id == GC_GAME_MSG_PING) {
            ++pings;
            if (answerPings)
                c.Send(sizeof(*message), message); // the pong echoes the clock
            return;
        }
        seqs.at(c.Index()).push_back(message->seq);
    };
}

void CTestGameServer::Push(size_t connection, uint32_t seq) {
    const TestGameSeq record = {TEST_GAME_MSG_PUSH, seq};
    m_net.Conn(connection).Send(sizeof(record), &record);
}
